#!/usr/bin/env bash
# A Release build of the three programs in a temporary directory, packed
# by cpack and read by lintian; then the man pages through groff and man,
# and addrman(1)'s conversion of the list there and back.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
jobs=$(nproc)
((jobs <= 8)) || jobs=8

build=$work/build
if cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVENTA_TESTS=OFF >"$work/build.log" 2>&1 &&
    cmake --build "$build" --parallel "$jobs" --target addrman splash korventa >>"$work/build.log" 2>&1 &&
    (cd "$build" && cpack -G DEB) >>"$work/build.log" 2>&1; then
    deb=$(ls "$build"/korventa_*.deb)
    # lintian warns on stderr that it runs as root, as CI does.
    report=$(lintian --display-info --fail-on none "$deb" 2>"$work/lintian.err")
    status=$?
    [ "$status" -eq 0 ] || fail "lintian exit $status: $(cat "$work/lintian.err")"
    grep -E '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings"
    # Of its notes, those of the hardening and the stripping count too.
    grep -E '^I: .*(hardening-|binary-has-unneeded-section)' <<<"$report" && fail "binaries without Debian's hardening"
    contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for file in ./usr/share/doc/korventa/README.md ./usr/share/doc/korventa/copyright \
        ./usr/share/doc/korventa/changelog.gz ./usr/share/man/man1/addrman.1.gz \
        ./usr/share/man/man1/splash.1.gz ./usr/share/man/man1/korventa.1.gz \
        ./usr/share/locale/de/LC_MESSAGES/korventa.mo; do
        grep -qxF "$file" <<<"$contents" || fail "package lacks $file"
    done
    # The korventa the package installs finds the package's catalogs.
    dpkg-deb -x "$deb" "$work/root"
    german=$(env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 LANGUAGE=de "$work/root/usr/bin/korventa" --help)
    grep -q '^Aufruf: korventa' <<<"$german" || fail "the installed korventa speaks no German: $german"
    # Every option korventa's help names, for itself and for each command,
    # is in korventa(1) (written there as groff has it, \-\-name).
    korventa=$build/korventa
    commands=$("$korventa" --help | awk '/^Commands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')
    [ -n "$commands" ] || fail "korventa --help lists no commands"
    options=$({
        "$korventa" --help
        for command in $commands; do "$korventa" "$command" --help; done
    } | grep -oE '(^|[ ,])--?[a-z][a-z0-9-]*' | sed 's/^[ ,]//' | sort -u)
    for option in $options; do
        grep -qF -- "${option//-/\\-}" "$source/doc/man/korventa.1" || fail "korventa(1) lacks $option"
    done
else
    cat "$work/build.log"
    fail "the package was not built"
fi

for page in "$source"/doc/man/addrman.1 "$source"/doc/man/splash.1 "$source"/doc/man/korventa.1; do
    name=$(basename "$page")
    LC_ALL=C grep -n '[^ -~]' "$page" && fail "$name: characters outside ASCII, not as groff escapes"
    out=$(groff -ww -z -man "$page" 2>&1)
    [ -z "$out" ] || fail "groff -ww on $name: $out"
    for locale in C C.UTF-8; do
        out=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$out" ] || fail "man --warnings ($locale) on $name: $out"
    done
done

# The two commands addrman(1) gives, pasted as shown, bring a list in code
# page 437 with CR LF to UTF-8 and back unchanged.
list=$work/list
mkdir -p "$list"
printf '"M\x9aLLER"\r\n"J\x81RGEN"\r\n"01067"\r\n"DRESDEN"\r\n"STRA\xe1E 1"\r\n"0351 123"\r\n\r\n' >"$list/liste.dat"
cp "$list/liste.dat" "$work/original.dat"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$source/doc/man/addrman.1" 2>/dev/null |
    grep -A2 -E '(for example|and back with)$' | sed -n 's/^ *\(iconv\|sed\) /\1 /p' >"$work/commands"
[ "$(wc -l <"$work/commands")" -eq 2 ] || fail "addrman(1) shows not two conversion commands: $(cat "$work/commands")"
(cd "$list" && sh -e "$work/commands") || fail "the conversion commands fail: $(cat "$work/commands")"
grep -qx '"MÜLLER"' "$list/liste.txt" 2>/dev/null || fail "liste.txt is not the list in UTF-8"
cmp -s "$list/liste.dat" "$work/original.dat" || fail "the list converted there and back differs"

exit $((failures > 0))
