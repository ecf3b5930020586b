#!/usr/bin/env bash
# scripts/wine-prefix on the prefix a cut-short making leaves (the registry
# written, system32 empty), with a wine whose first making is cut short the
# same way: the prefix in place is made anew, once more after the failed
# making, and the log says both; the result is whole and runs a program,
# nothing of the makings is left beside it, and a whole prefix is kept.
#   wine_prefix_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$(cd "$1" && pwd)
. "$scripts/wine-tools"
work=$(mktemp -d /tmp/tavrin-wine-prefix.XXXXXX)
export WINEPREFIX=$work/prefix
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cut_short() { mkdir -p "$1/drive_c/windows/system32" && echo "WINE REGISTRY Version 2" >"$1/system.reg"; }
mkdir "$work/bin"
cat >"$work/bin/wine64" <<FAKE
#!/bin/sh
if [ "\$1" = wineboot ] && [ ! -e "$work/cut" ]; then
  touch "$work/cut"
  mkdir -p "\$WINEPREFIX/drive_c/windows/system32" && echo "WINE REGISTRY Version 2" >"\$WINEPREFIX/system.reg"
  exit 0
fi
exec "$wine" "\$@"
FAKE
chmod +x "$work/bin/wine64"

prefix=$WINEPREFIX
cut_short "$prefix"
touch "$prefix/left-over"
PATH=$work/bin:$PATH timeout 600 "$scripts/wine-prefix" "$prefix" 2>"$work/log" || { cat "$work/log"; fail "no prefix made"; }
cat "$work/log"
grep -q "is not whole (made in part): it is made anew" "$work/log" || fail "the half-made prefix went unmentioned"
grep -q "was not whole (.*): making it once more" "$work/log" || fail "the second making went unmentioned"
[ -s "$prefix/drive_c/windows/system32/kernel32.dll" ] || fail "no kernel32.dll in the prefix"
[ ! -e "$prefix/left-over" ] || fail "the half-made prefix was kept"
leftovers=$(find "$work" -maxdepth 1 -name 'prefix.making.*')
[ -z "$leftovers" ] || fail "makings left beside the prefix: $leftovers"
timeout 60 unshare -rn "$wine" cmd /c exit 3 && status=0 || status=$?
[ $status = 3 ] || fail "a program in the prefix ended with status $status, not 3"
"$wineserver" -w

before=$(stat -c %i "$prefix")
"$scripts/wine-prefix" "$prefix" 2>"$work/log"
[ ! -s "$work/log" ] && [ "$(stat -c %i "$prefix")" = "$before" ] || fail "a whole prefix was made again"
echo "passed"
