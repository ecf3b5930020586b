#!/usr/bin/env bash
# The native window's LAN test under wine: fixture renderers on tv and tv2
# (the one on tv2 refuses every SetAVTransportURI), the test program on the
# LAN's host under wine on an Xvfb display of its own, and the fixture phone
# casting to the window's renderer once the program is ready; afterwards the
# fixtures' reports are checked against what the window did.
#   run_win32_window_lan_test.sh TEST_EXE FIXTURE_RENDERER PHONE_APP [SHOT_DIR]
# TEST_EXE is win32_window_lan_test.exe of a Windows build, the fixtures are
# the Linux build's. TAVRIN_LAN chooses the LAN, WINEPREFIX the wine prefix
# (default: one for the LAN beside the test program; made by scripts/wine-run
# on first use, and given a font link to WenQuanYi Micro Hei, fonts-wqy-microhei, for the
# Chinese texts). With SHOT_DIR the pages are photographed into
# SHOT_DIR/win32-push-page.png and SHOT_DIR/win32-sniff-page.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
lan=$top/scripts/lan
exe=$(realpath "$1")
renderer=$(realpath "$2")
phone=$(realpath "$3")
shots=${4:+$(realpath "$4")}
prefix=${WINEPREFIX:-$(dirname "$exe")/wine-${TAVRIN_LAN:-tavrin}}
work=$(mktemp -d /tmp/tavrin-win32-window.XXXXXX)
pids=()

wine_on_host() { "$lan" exec host "$top/scripts/wine-run" "$prefix" "$@"; }
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_on_host --stop 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failed=1; }
failed=0

"$lan" up
"$lan" exec tv "$renderer" --seconds 300 --device cm-avt-rc --player >"$work/tv.log" 2>&1 &
pids+=($!)
"$lan" exec tv2 "$renderer" --seconds 300 --device cm-avt-rc --set-uri-answer fault >"$work/tv2.log" 2>&1 &
pids+=($!)

"$lan" exec host Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# The prefix: Chinese texts through a font link, as a Chinese Windows links
# its CJK font to the dialog fonts; programs in a virtual desktop, so that
# wine draws the window's frame and caption without a window manager.
if [ ! -e "$prefix/.tavrin-window" ]; then
  link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
    wine_on_host reg add "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
  done
  wine_on_host reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
  wine_on_host reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null
  # The registry is written once the prefix's wineserver has ended.
  "$lan" exec host env WINEPREFIX="$prefix" wineserver -w
  touch "$prefix/.tavrin-window"
fi
wine_on_host --serve

for log in tv tv2; do
  for _ in $(seq 100); do grep -q '^ready ' "$work/$log.log" && break; sleep 0.1; done
done

mkdir "$work/handshake"
wine_on_host "$exe" "Z:$work/handshake" ${shots:+--shots} >"$work/host.log" 2>&1 &
test_pid=$!
pids+=($test_pid)

# The window's own place: 565 × 228 at 50, 50.
shoot() {
  "$lan" exec host import -window root -crop 565x228+50+50 +repage "$shots/win32-$1-page.png"
  touch "$work/handshake/$1.done"
}
cast_started=0
shot_push=0
shot_sniff=0
deadline=$((SECONDS + 400))
while kill -0 "$test_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  if [ $cast_started = 0 ] && grep -q '^sniff-ready' "$work/host.log"; then
    "$lan" exec phone "$phone" --seconds 60 cast --discover "Morla小站" "http://10.77.0.9/cast/a.m3u8" \
      "http://10.77.0.9/cast/b.m3u8?x=1&amp;y=2" >"$work/phone.log" 2>&1 &
    pids+=($!)
    cast_started=1
  fi
  if [ -n "$shots" ] && [ $shot_push = 0 ] && grep -q '^shot push' "$work/host.log"; then shoot push; shot_push=1; fi
  if [ -n "$shots" ] && [ $shot_sniff = 0 ] && grep -q '^shot sniff' "$work/host.log"; then shoot sniff; shot_sniff=1; fi
  sleep 0.2
done
if kill -0 "$test_pid" 2>/dev/null; then
  fail "the test program did not end within 400 s"
  status=1
else
  set +e
  wait "$test_pid"
  status=$?
  set -e
fi
tr -d '\r' <"$work/host.log"
[ "$status" = 0 ] || fail "the test program failed (status $status)"

# What the fixtures saw of the window's pushes and of the phone's casts.
grep -q '^action 1 SetAVTransportURI http://10.77.0.1:9/live/a.m3u8$' "$work/tv.log" || fail "tv was not told the typed URL"
grep -q '^action 1 Play' "$work/tv.log" || fail "tv was not told to play"
grep -Eq '^fetched 200 200000 .* http://10\.77\.0\.1:16789/1\?' "$work/tv.log" ||
  fail "tv did not fetch the dropped file from the media server"
grep -q '^action 1 SetAVTransportURI ' "$work/tv2.log" || fail "tv2 was not asked"
[ "$(grep -c '^cast 200 ' "$work/phone.log" 2>/dev/null)" = 2 ] || fail "the phone's casts were not both answered"
if [ -n "$shots" ]; then
  for page in push sniff; do [ -s "$shots/win32-$page-page.png" ] || fail "no screenshot of the $page page"; done
fi
if [ $failed != 0 ]; then
  for log in tv tv2 phone; do echo "--- $log"; grep -v '^request ' "$work/$log.log" 2>/dev/null | head -40 || true; done
  exit 1
fi
echo "win32 window LAN test passed"
