#!/usr/bin/env python3
"""The layer check on small trees: each case is one source file and what the check says of it."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# (file, its second line, broken rule expected in the report or None when the file passes)
CASES = [
    ("app/page.cpp", '#include "core/age.h"', None),
    ("app/page.cpp", '#include "session/study_run.h"', None),
    ("acquisition/io/store.cpp", '#include "db/studies.h"', None),
    ("tools/cli.cpp", '#include "charts/chart_view.h"', None),
    ("tests/x.cpp", '#include "app/main_window.h"', None),
    ("bench/x.cpp", '#include "tests/support/manual_clock.h"', None),
    ("device/io/port.cpp", "#include <QSerialPort>", None),
    ("core/safe_file.cpp", "#include <unistd.h>", None),
    ("core/x.cpp", "#include <string_view>", None),
    ("device/timers.h", "// no steady_clock here: the caller's clock", None),
    ("acquisition/x.cpp", "auto t = sample.time();", None),
    ("core/x.cpp", '#include "device/crc.h"', "core/ may not include from device/"),
    ("device/x.cpp", '#include "device/io/link_set.h"', "device/ may not include from device/io/"),
    ("device/x.cpp", '#include "../app/x.h"', "device/ may not include from app/"),
    ("acquisition/run.cpp", '#include "db/studies.h"', "acquisition/ may not include from db/"),
    ("charts/x.cpp", '#include "reports/stored_report.h"', "charts/ may not include from reports/"),
    ("reports/x.cpp", '#include "charts/pens.h"', "reports/ may not include from charts/"),
    ("session/x.cpp", '#include "app/main_window.h"', "session/ may not include from app/"),
    ("session/x.cpp", '#include "charts/pens.h"', "session/ may not include from charts/"),
    ("tools/cli.cpp", '#include "app/main_window.h"', "tools/ may not include from app/"),
    ("app/x.cpp", '#include "tests/support/manual_clock.h"', "app/ may not include from tests/"),
    ("device/x.cpp", "#include <QString>", "no Qt header: <QString>"),
    ("acquisition/x.cpp", "#include <sqlite3.h>", "no library header: <sqlite3.h>"),
    ("acquisition/x.cpp", "auto t = std::chrono::steady_clock::now();", "reads no clock"),
    ("core/x.cpp", "auto t = std::time(nullptr);", "reads no clock"),
    ("core/x.cpp", "auto t = time(NULL);", "reads no clock"),
]


class CheckLayers(unittest.TestCase):
    def run_check(self, path, line):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write("#pragma once\n" + line + "\n")
            return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)

    def test_cases(self):
        for path, line, rule in CASES:
            with self.subTest(path=path, line=line):
                result = self.run_check(path, line)
                if rule is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(f"{path}:2: ", result.stdout)
                    self.assertIn(rule, result.stdout)


if __name__ == "__main__":
    unittest.main()
