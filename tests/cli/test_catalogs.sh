#!/usr/bin/env bash
# Every message of the sources is translated in the catalog of every
# language, none of them fuzzy, each with the places for values of its id,
# and po/korventa.pot has every message the sources have.
set -uo pipefail
source=$1 built=$2
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
[ -s "$built" ] || fail "no template built at $built"
for language in $(grep -v '^#' "$source/po/LINGUAS"); do
    po=$source/po/$language.po
    stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "msgfmt --check on $language.po: $stats"
    grep -E 'fuzzy|untranslated' <<<"$stats" && fail "$language.po: $stats"
    out=$(LC_ALL=C msgcmp "$po" "$built" 2>&1) || fail "$language.po lacks messages of the sources: $out"
    # Each "{}" is a value put in: a translation has as many as its id.
    out=$(msgcat --no-wrap "$po" | awk '/^msgid "/ { id = $0 }
        /^msgstr "/ && id != "msgid \"\"" { i = id; s = $0; if (gsub(/\{\}/, "", i) != gsub(/\{\}/, "", s)) print id }')
    [ -z "$out" ] || fail "$language.po: translations with another number of {} than their ids: $out"
done
out=$(LC_ALL=C msgcmp --use-untranslated "$source/po/korventa.pot" "$built" 2>&1) ||
    fail "po/korventa.pot lacks messages of the sources (cmake --build build --target korventa-update-po): $out"
exit $((failures > 0))
