#!/usr/bin/env bash
# Builds the .deb from a built tree (no compiling), unpacks it with dpkg -x
# into a scratch root and checks the installed files and the control fields.
# Usage: deb_package_test.sh BUILD_DIR CPACK WINDOW   (WINDOW: ON when the
# tree was built with the window)
set -euo pipefail
build=$1 cpack=$2
window=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "deb_package_test: $*" >&2; exit 1; }

deb=$("$(dirname "$0")/build_deb.sh" "$build" "$cpack" "$scratch/out")
dpkg-deb -x "$deb" "$scratch/root"

programs=(usr/bin/tavrin-cli)
files=(usr/share/man/man1/tavrin-cli.1)
if [[ $window == ON ]]; then
  programs+=(usr/bin/tavrin)
  files+=(usr/share/applications/tavrin.desktop usr/share/icons/hicolor/scalable/apps/tavrin.svg)
else
  [[ ! -e $scratch/root/usr/bin/tavrin ]] || fail "a build without the window packages usr/bin/tavrin"
fi
for file in "${programs[@]}"; do
  [[ -x $scratch/root/$file ]] || fail "$file missing or not executable"
done
for file in "${files[@]}"; do
  [[ -s $scratch/root/$file ]] || fail "$file missing or empty"
done
"$scratch/root/usr/bin/tavrin-cli" --version | grep -q '^tavrin-cli [0-9]' || fail "installed tavrin-cli does not run"
if [[ $window == ON ]]; then
  grep -q '^Name\[zh_CN\]=' "$scratch/root/usr/share/applications/tavrin.desktop" || fail "no Chinese name"
  grep -q '^Name=' "$scratch/root/usr/share/applications/tavrin.desktop" || fail "no English name"
fi

[[ $(dpkg-deb -f "$deb" Package) == tavrin ]] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
libraries=(libmicrohttpd libcurl libpugixml libc6)
[[ $window == ON ]] && libraries+=(libqt6widgets6)
for package in "${libraries[@]}"; do
  [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done
if [[ $window == ON ]]; then
  # The window's captions need a CJK font; Qt's platform plugins are recommended.
  [[ $depends == *"fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk"* ]] ||
    fail "Depends lacks a CJK font: $depends"
  [[ $(dpkg-deb -f "$deb" Recommends) == *qt6-qpa-plugins* ]] || fail "Recommends lacks qt6-qpa-plugins"
fi

# The control file as written: the summary, then continuation lines of one
# leading space and text, or " ." for an empty line.
dpkg-deb -I "$deb" control >"$scratch/control"
awk '
  /^Description: [^ ]/ { inside = 1; next }
  inside && /^[^ ]/ { inside = 0 }
  inside { lines++; if ($0 !~ /^ [^ ]/ || ($0 ~ /^ \./ && $0 != " .")) { print "bad line: [" $0 "]"; bad = 1 } }
  END { if (!lines) { print "no extended description"; bad = 1 } exit bad }
' "$scratch/control" || fail "Description is not well-formed"
echo "ok: $(basename "$deb"), Depends: $depends"
