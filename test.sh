#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# (the data layer's on the embedded SQLite file and on a throw-away PostgreSQL server):
# once in a plain build, and once under AddressSanitizer + UndefinedBehaviorSanitizer
# together with the fuzzing targets for a bounded time each (clang's libFuzzer).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
source "$(dirname "$0")/scripts/pg_cluster.sh"
cd "$TORVEL_ROOT"

ensure_packages
# The data layer's tests also run against a real server; it goes whatever the outcome.
# Durability is the server's own business here: the tests look at results, not power cuts.
trap pg_cluster_stop EXIT
pg_cluster_start -c fsync=off -c full_page_writes=off
echo "== clang-format"
scripts/check-format.sh
echo "== layers"
scripts/check-layers.py
echo "== SQL only in db/"
scripts/check-sql.sh

echo "== build"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The nine one-minute studies start first (their cost, see tests/CMakeLists.txt) and spend
# their minute waiting on the simulated analyser's clock (a few seconds of processor time
# each): twelve at once leaves three places to keep both cores busy with the other tests.
test_jobs="${TORVEL_TEST_JOBS:-12}"
echo "== tests"
(cd build && ctest --output-on-failure -j"$test_jobs" --timeout 600)

# The sanitizer build also links the libFuzzer targets when clang is there (libFuzzer is
# clang's), so one build of the libraries serves both; each target runs as a test for a
# bounded time. --fresh: a folder configured with the other compiler starts over.
sanitized=(-DCMAKE_BUILD_TYPE=Debug -DTORVEL_SANITIZE=ON -DTORVEL_BUILD_BENCH=OFF)
if command -v clang++ >/dev/null; then
    echo "== build with sanitizers and the fuzzing targets (clang; ${TORVEL_FUZZ_SECONDS:-10} s a target)"
    build build-asan --fresh "${sanitized[@]}" -DCMAKE_CXX_COMPILER=clang++ -DTORVEL_FUZZ=ON \
        -DTORVEL_FUZZ_SECONDS="${TORVEL_FUZZ_SECONDS:-10}"
else
    echo "== build with sanitizers (fuzzing skipped: clang is not installed)"
    build build-asan --fresh "${sanitized[@]}" -DCMAKE_CXX_COMPILER=g++
fi
echo "== tests with sanitizers"
cd build-asan
# intercept_tls_get_addr=0 works around a defect of the leak checker in gcc 12's runtime (and
# clang 14's): when a thread first touches a dlopen'ed library's thread-locals, a block that
# starts 16 bytes past a page boundary is taken for glibc 2.19's layout, and the two words
# before it (the allocator's own chunk header) are read as the block's start and size. The
# PDF report loads the JPEG image plugin; libjpeg-turbo's 8 bytes of thread-locals land there
# on some machines, and the leak check at exit dies on that bogus range ("Tracer caught
# signal 11"). Fixed upstream in LLVM 17 and GCC 14 (they ask the allocator for the block).
# The option only takes those blocks out of the roots the check starts from: fewer roots can
# add a false report, never hide a leak.
# tests/lsan.supp names the one third-party leak that is not ours, with its stack.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
    LSAN_OPTIONS="suppressions=$TORVEL_ROOT/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$test_jobs" --timeout 900
