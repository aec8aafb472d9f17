#!/usr/bin/env bash
# Sets up, builds and runs KORVENTA on Debian 12.
#   ./korventa.sh run       install what is missing, build, start addrman in this terminal
#   ./korventa.sh test      install what is missing, build, run the whole test suite
#   ./korventa.sh sanitize  the tests once more under AddressSanitizer + UBSan
#   ./korventa.sh bench     build and run the benchmarks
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
    if [ -x build/addrman ]; then exec build/addrman; else exec build/platform-demo; fi
    ;;
test)
    install_missing
    build build
    ctest --test-dir build --output-on-failure -j"$jobs"
    ;;
sanitize)
    install_missing
    build build-sanitize -DKORVENTA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
    ;;
bench)
    install_missing
    build build-bench -DKORVENTA_BENCH=ON -DKORVENTA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    for bench in build-bench/bench_*; do [ -x "$bench" ] && "$bench"; done
    ;;
*)
    echo "usage: $0 run|test|sanitize|bench" >&2
    exit 2
    ;;
esac
