#!/usr/bin/env bash
# korventa.sh on a small project that stands in for the tree: an addrman
# that prints where it runs, and tests that tell which version ran. The
# tree's path has a blank, as a user's folder may.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/my projects/tree"
mkdir -p "$tree/tests" "$work/elsewhere" "$work/bin"
cp "$script" "$tree/korventa.sh"
: >"$tree/debian-packages.txt"
: >"$tree/tests/lsan-suppressions.txt"
cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(setup_probe LANGUAGES CXX)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
option(KORVENTA_SANITIZE "Build with AddressSanitizer" OFF)
if(KORVENTA_SANITIZE)
  add_compile_options(-fsanitize=address)
  add_link_options(-fsanitize=address)
endif()
add_executable(addrman addrman.cpp)
option(KORVENTA_TESTS "Build the tests" ON)
if(KORVENTA_TESTS)
  enable_testing()
  add_executable(probe probe.cpp)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/no-tests)
    add_test(NAME probe COMMAND probe ${CMAKE_SOURCE_DIR}/ran)
    add_test(NAME flaky COMMAND sh -c "if [ -e flaky.mark ]; then exit 0; fi; touch flaky.mark; exit 1")
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/broken.cpp)
    add_executable(broken broken.cpp)
  endif()
endif()
CMAKE
cat >"$tree/addrman.cpp" <<'CPP'
#include <cstdio>
#include <unistd.h>
int main() { char dir[4096]; if (getcwd(dir, sizeof dir)) std::printf("cwd=%s\n", dir); }
CPP
probe_version() {
    cat >"$tree/probe.cpp" <<CPP
#include <fstream>
int main(int, char** argv) { std::ofstream(argv[1]) << "$1"; }
CPP
}

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Tests built once, then an install build turns them off in the same
# directory, then a test's source changes: `test` must run the new one.
probe_version v1
cmake -S "$tree" -B "$tree/build" -G Ninja >/dev/null && cmake --build "$tree/build" >/dev/null || fail "first build"
cmake -S "$tree" -B "$tree/build" -G Ninja -DKORVENTA_TESTS=OFF >/dev/null || fail "install configure"
probe_version v2
out=$("$tree/korventa.sh" test 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "test exit $status: $out"
[ "$(cat "$tree/ran" 2>/dev/null)" = v2 ] || fail "test ran an old test program ($(cat "$tree/ran" 2>/dev/null))"
# The test that passed only at its second try is named, the others are not.
grep -q "FLAKY: flaky passed only on its second run" <<<"$out" || fail "flaky test not named: $out"
grep -q "FLAKY: probe" <<<"$out" && fail "a steady test named flaky"

# A test that fails twice fails the run and is not called flaky.
cat >"$tree/probe.cpp" <<'CPP'
int main() { return 1; }
CPP
out=$("$tree/korventa.sh" test 2>&1)
[ $? -ne 0 ] || fail "a failing test passed the run"
grep -q "FLAKY: probe" <<<"$out" && fail "a failing test called flaky"
probe_version v3

# No test at all fails the run, whatever an earlier run left in ctest's
# list of failed tests.
touch "$tree/no-tests"
out=$("$tree/korventa.sh" test 2>&1)
[ $? -ne 0 ] || fail "a run without tests passed: $out"
grep -q "FLAKY" <<<"$out" && fail "a test of an earlier run called flaky: $out"
rm "$tree/no-tests"

# The sanitizers read their options, with the path of the suppressions;
# a flaky test is named there too and fails nothing.
out=$("$tree/korventa.sh" sanitize 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "sanitize exit $status: $out"
grep -q "FLAKY: flaky passed only on its second run" <<<"$out" || fail "flaky test not named by sanitize: $out"

# `run` builds addrman alone (a test program that does not build is no
# obstacle) and starts it in the user's directory, also through a link to
# the script and in a build directory configured by hand with another
# generator.
echo '#error not needed to run addrman' >"$tree/broken.cpp"
ln -s "$tree/korventa.sh" "$work/bin/korventa"
for generator in Ninja "Unix Makefiles"; do
    rm -rf "$tree/build"
    cmake -S "$tree" -B "$tree/build" -G "$generator" -DKORVENTA_TESTS=OFF >/dev/null || fail "configure with $generator"
    for script in "$tree/korventa.sh" "$work/bin/korventa" "../my projects/tree/korventa.sh"; do
        out=$(cd "$work/elsewhere" && "$script" run </dev/null 2>&1)
        status=$?
        [ "$status" -eq 0 ] || fail "$script run ($generator) exit $status: $out"
        grep -qxF "cwd=$work/elsewhere" <<<"$out" || fail "$script run ($generator): addrman not started where the user is: $out"
    done
done
rm "$tree/broken.cpp"
# `test` keeps the generator of a build directory configured by hand.
out=$("$tree/korventa.sh" test 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "test in a build directory of Unix Makefiles exit $status: $out"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"
exit 1
