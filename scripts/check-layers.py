#!/usr/bin/env python3
"""Fails when a source file includes from a layer it may not use.

Arrows point down only: a folder includes from itself and from the layers
below it, never from a layer above it or beside it. Each folder's row lists
the layers it may include from; a file belongs to the longest folder that
names it (device/io/x.cpp is in device/io, device/x.cpp in device). The
layers marked std-only include no Qt or other library header and read no
wall clock, so that their rules run in tests without a window, a port or a
clock.
"""

import os
import re
import subprocess
import sys

ALL = "*"  # any layer of the project

# folder            may include from (besides the standard library)
ALLOWED = {
    "core":           ["core"],
    "device":         ["device", "core"],
    "device/io":      ["device/io", "device", "core"],
    "acquisition":    ["acquisition", "device", "core"],
    "acquisition/io": ["acquisition/io", "acquisition", "device", "device/io", "db", "core"],
    "lis":            ["lis", "device", "core"],
    "db":             ["db", "core"],
    "reports":        ["reports", "db", "core"],
    "charts":         ["charts", "core"],
    "session":        ["session", "lis", "acquisition/io", "acquisition", "device/io", "device", "db", "reports",
                       "core"],
    "app":            ["app", "session", "lis", "charts", "reports", "acquisition/io", "acquisition", "device/io",
                       "device", "db", "core"],
    "tools":          ["tools", "session", "lis", "charts", "reports", "acquisition/io", "acquisition",
                       "device/io", "device", "db", "core"],
    "tests":          [ALL],
    "bench":          [ALL],
}

# No Qt, no other library, no clock: the standard library (and the few POSIX
# headers that durable file writes need).
STD_ONLY = ["core", "device", "acquisition", "lis"]
STD_ONLY_SYSTEM_HEADERS = {"fcntl.h", "sys/stat.h", "unistd.h"}

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WALL_CLOCK = re.compile(r"\b(system_clock|steady_clock|high_resolution_clock|sleep_for|sleep_until)\b"
                        r"|std::time\s*\(|(?<![\w.>:])time\s*\(\s*(nullptr|NULL|0)\s*\)")


def layer_of(path):
    """The longest folder of the table that `path` (relative to the root) lies in."""
    best = None
    for folder in ALLOWED:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(source, name):
    """The root-relative path of a quoted include: next to the source first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if name.startswith(".") or os.path.isfile(beside):
        return beside
    return os.path.normpath(name)


def is_standard_header(name):
    return re.fullmatch(r"[a-z_0-9]+", name) is not None or name in STD_ONLY_SYSTEM_HEADERS


def code_part(line):
    return line.split("//", 1)[0]


def check_file(path, problems):
    layer = layer_of(path)
    top = path.split("/", 1)[0]
    if layer is None:
        if "/" in path:
            problems.append(f"{path}:1: folder {top}/ has no row in the layer table (scripts/check-layers.py)")
        return
    allowed = ALLOWED[layer]
    std_only = layer in STD_ONLY
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            where = f"{path}:{number}"
            match = INCLUDE.match(line)
            if match:
                quote, name = match.groups()
                if quote == "<":
                    if std_only and name.startswith("Q"):
                        problems.append(f"{where}: {layer}/ is standard C++ only, no Qt header: <{name}>")
                    elif std_only and not is_standard_header(name):
                        problems.append(f"{where}: {layer}/ is standard C++ only, no library header: <{name}>")
                    continue
                target = resolve(path, name)
                target_layer = layer_of(target)
                if target_layer is None or ALL in allowed or target_layer in allowed:
                    continue
                problems.append(f"{where}: {layer}/ may not include from {target_layer}/ ({name}); "
                                f"it may include from {', '.join(l + '/' for l in allowed)}")
            elif std_only and WALL_CLOCK.search(code_part(line)):
                problems.append(f"{where}: {layer}/ reads no clock: the time comes in from its caller")


def source_files():
    """The tracked sources of a work tree; the table's folders of any other tree (no build folders)."""
    if os.path.exists(".git"):
        listed = subprocess.run(["git", "ls-files", "-z"], capture_output=True, check=True, text=True)
        paths = listed.stdout.split("\0")
    else:
        tops = {folder.split("/")[0] for folder in ALLOWED}
        paths = [os.path.join(d, f) for top in tops for d, _, names in os.walk(top) for f in names]
    return [p for p in paths if p.endswith(SOURCE_SUFFIXES) and os.path.isfile(p)]


def main():
    # The project's root by default; another tree (the script's own tests) as the argument.
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    files = source_files()
    problems = []
    for path in sorted(files):
        check_file(path, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layer rule(s) broken; the table is at the top of scripts/check-layers.py",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
