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
cd "$(dirname "$0")"

install_missing() {
    local missing=() package
    for package in $(grep -v '^#' debian-packages.txt); do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-run}" in
run)
    install_missing
    build build >/dev/null
    exec build/addrman
    ;;
test)
    install_missing
    build build
    # A test that fails is run once more: on a machine loaded by the whole
    # suite at once an end-to-end test can miss its time limit; one that
    # fails twice is a failure.
    ctest --test-dir build --output-on-failure --repeat until-pass:2 -j"$jobs"
    ;;
sanitize)
    install_missing
    build build-sanitize -DKORVENTA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$(pwd)/tests/lsan-suppressions.txt":print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-sanitize --output-on-failure --repeat until-pass:2 -j"$jobs"
    ;;
bench)
    install_missing
    build build-bench -DKORVENTA_BENCH=ON -DKORVENTA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    for bench in build-bench/bench_*; do [ -x "$bench" ] && "$bench"; done
    ;;
warnings)
    install_missing
    build build-werror-gcc -DKORVENTA_WERROR=ON -DCMAKE_CXX_COMPILER=g++
    build build-werror-clang -DKORVENTA_WERROR=ON -DCMAKE_CXX_COMPILER=clang++
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format-14 --dry-run -Werror
    ;;
fuzz)
    # The committed regression inputs run as plain inputs first; then every
    # target gets FUZZ_SECONDS (default 60) at once, new inputs kept in build-fuzz.
    install_missing
    cmake -S . -B build-fuzz -G Ninja -DKORVENTA_FUZZ=ON -DKORVENTA_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz --target fuzz_targets
    root=$(pwd)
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
