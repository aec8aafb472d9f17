#!/usr/bin/env bash
# Sets up, builds and runs KORVENTA on Debian 12.
#   ./korventa.sh run       install what is missing, build, start addrman in this terminal
#   ./korventa.sh test      install what is missing, build, run the whole test suite
#   ./korventa.sh sanitize  the tests once more under AddressSanitizer + UBSan
#   ./korventa.sh bench     build and run the benchmarks
#   ./korventa.sh fuzz      build the libFuzzer targets, run each for a minute over its corpus
#   ./korventa.sh warnings  build everything with g++ and with clang++, warnings as errors,
#                           and check that the code keeps the layout of .clang-format
set -euo pipefail
# The source tree, also when called through a link to this script; `run`
# keeps the user's directory, where addrman finds liste.dat.
root=$(dirname "$(readlink -f "$0")")

install_missing() {
    local missing=() package
    for package in $(grep -v '^#' "$root/debian-packages.txt"); do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure DIR [cmake options...]: options given here override what the
# directory's cache holds from an earlier configure. A directory configured
# before keeps its generator (cmake refuses to switch one).
configure() {
    local dir=$1 generator=(-G Ninja)
    shift
    [ ! -e "$dir/CMakeCache.txt" ] || generator=()
    cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
}

build() {
    configure "$@"
    cmake --build "$1" --parallel "$jobs"
}

# run_tests DIR: the whole suite; a test that fails is run once more (on a
# machine loaded by the whole suite at once an end-to-end test can miss its
# time limit), and each one that passes only then is named, so that a flaky
# test is seen and mended rather than hidden. One that fails twice fails.
# A test that hangs fails after 25 minutes, ctest's own default time limit,
# instead of holding the run for good.
run_tests() {
    local dir=$1 failed_log="$1/Testing/Temporary/LastTestsFailed.log"
    local ctest=(ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 1500 -j"$jobs")
    # ctest leaves the list of an earlier run when every test passes.
    rm -f "$failed_log"
    "${ctest[@]}" && return 0
    [ -s "$failed_log" ] || return 1
    local first_failures
    first_failures=$(cut -d: -f2- "$failed_log")
    echo "Running the failed tests once more:"
    local status=0
    "${ctest[@]}" --rerun-failed || status=$?
    local still_failing=""
    [ "$status" -eq 0 ] || still_failing=$(cut -d: -f2- "$failed_log" 2>/dev/null || true)
    local name
    while IFS= read -r name; do
        grep -qxF -- "$name" <<<"$still_failing" || echo "FLAKY: $name passed only on its second run"
    done <<<"$first_failures"
    return "$status"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-run}" in
run)
    install_missing
    echo "Building addrman in $root/build ..."
    configure "$root/build"
    cmake --build "$root/build" --parallel "$jobs" --target addrman
    exec "$root/build/addrman"
    ;;
test)
    install_missing
    cd "$root"
    # Tests on, whatever an install build left in the cache: ctest must
    # never run test programs older than the sources.
    build build -DKORVENTA_TESTS=ON
    run_tests build
    ;;
sanitize)
    install_missing
    cd "$root"
    build build-sanitize -DKORVENTA_SANITIZE=ON -DKORVENTA_TESTS=ON -DCMAKE_BUILD_TYPE=Debug
    # The sanitizers split their options at blanks; quoted, a path with blanks stays whole.
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions='$root/tests/lsan-suppressions.txt':print_suppressions=0" UBSAN_OPTIONS=print_stacktrace=1 \
        run_tests build-sanitize
    ;;
bench)
    install_missing
    cd "$root"
    build build-bench -DKORVENTA_BENCH=ON -DKORVENTA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    for bench in build-bench/bench_*; do [ -x "$bench" ] && "$bench"; done
    ;;
warnings)
    install_missing
    cd "$root"
    build build-werror-gcc -DKORVENTA_WERROR=ON -DKORVENTA_BENCH=ON -DCMAKE_CXX_COMPILER=g++
    build build-werror-clang -DKORVENTA_WERROR=ON -DKORVENTA_BENCH=ON -DCMAKE_CXX_COMPILER=clang++
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format-14 --dry-run -Werror
    ;;
fuzz)
    # The committed regression inputs run as plain inputs first; then every
    # target gets FUZZ_SECONDS (default 60) at once, new inputs kept in build-fuzz.
    install_missing
    cd "$root"
    configure build-fuzz -DKORVENTA_FUZZ=ON -DKORVENTA_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-fuzz --parallel "$jobs" --target fuzz_targets
    failed=0
    for corpus in fuzz/corpus/*/; do
        target=$(basename "$corpus")
        mkdir -p "build-fuzz/corpus/$target"
        regressions=(fuzz/regressions/"$target"/*)
        if [ -e "${regressions[0]}" ]; then
            "build-fuzz/fuzz_$target" "${regressions[@]/#/$root/}" >"build-fuzz/$target.regressions.log" 2>&1 ||
                { echo "fuzz $target: a regression input fails"; cat "build-fuzz/$target.regressions.log"; failed=1; }
        fi
        "build-fuzz/fuzz_$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$root/build-fuzz/$target-" "$root/build-fuzz/corpus/$target" "$root/$corpus" \
            >"build-fuzz/$target.log" 2>&1 &
    done
    for corpus in fuzz/corpus/*/; do
        wait -n || failed=1
    done
    for corpus in fuzz/corpus/*/; do
        target=$(basename "$corpus")
        runs=$(sed -n 's/^stat::number_of_executed_units: //p' "build-fuzz/$target.log")
        if grep -q "^stat::number_of_executed_units" "build-fuzz/$target.log" && ! grep -qE "ERROR|SUMMARY" "build-fuzz/$target.log"; then
            echo "fuzz $target: $runs inputs in ${FUZZ_SECONDS:-60} s, no finding"
        else
            echo "fuzz $target: FAILED"; tail -40 "build-fuzz/$target.log"; failed=1
        fi
    done
    exit "$failed"
    ;;
*)
    echo "usage: $0 run|test|sanitize|bench|fuzz|warnings" >&2
    exit 2
    ;;
esac
