#!/usr/bin/env bash
# Installs the .deb built from a built tree into a fresh Debian minbase root
# with apt-get, as on a clean machine, and inside that root (chroot, in a
# network namespace of its own) runs tavrin-cli --help, starts the window on
# Qt's offscreen platform and looks for a Chinese font.
# The minbase root is made with debootstrap once and kept as a tarball in the
# cache directory (TAVRIN_CACHE, ~/.cache/tavrin unless set), beside the
# packages apt-get fetched into it; each run unpacks a fresh copy.
# Exits 77 (skipped) when Debian's archive cannot be reached or the machine
# cannot make such a root (not root, not Debian).
# Usage: deb_install_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1 cpack=$2
here=$(cd "$(dirname "$0")" && pwd)
mirror=http://deb.debian.org/debian
cache=${TAVRIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrin}

fail() { echo "deb_install_test: $*" >&2; exit 1; }
skip() { echo "deb_install_test: skipped: $*" >&2; exit 77; }

[[ $(id -u) -eq 0 ]] || skip "making and entering a Debian root needs root"
# shellcheck source=/dev/null
. /etc/os-release
[[ ${ID:-} == debian && -n ${VERSION_CODENAME:-} ]] || skip "the package is built for Debian; this is ${ID:-unknown}"
suite=$VERSION_CODENAME
command -v debootstrap >/dev/null || fail "debootstrap missing (scripts/setup test installs it)"
curl -fsS -o /dev/null --max-time 20 "$mirror/dists/$suite/InRelease" 2>/dev/null ||
  skip "Debian's archive ($mirror) cannot be reached"

scratch=$(mktemp -d)
root=$scratch/root
made=
# Removes a scratch directory after what is mounted in it (our proc, or what
# an interrupted debootstrap left), never crossing into a mount.
remove() {
  local mounts
  mounts=$(findmnt -rn -o TARGET | grep "^$1/" | sort -r) || true
  if [[ -n $mounts ]]; then xargs -n1 umount -l <<<"$mounts"; fi
  rm -rf --one-file-system "$1"
}
cleanup() {
  remove "$scratch"
  if [[ -n $made ]]; then remove "$made"; fi
}
trap cleanup EXIT
# A command in the root, with the root's own environment.
in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
         DEBIAN_FRONTEND=noninteractive)

deb=$("$here/build_deb.sh" "$build" "$cpack" "$scratch/out")

# The cached root: made under a lock, so that runs side by side make it once.
mkdir -p "$cache/$suite-archives"
tarball=$cache/$suite-minbase.tar
exec 9>"$cache/lock"
flock 9
if [[ ! -s $tarball ]]; then
  echo "deb_install_test: making the $suite minbase root (once; kept as $tarball)"
  made=$(mktemp -d "$cache/minbase.XXXXXX")
  debootstrap --variant=minbase "$suite" "$made/root" "$mirror" >"$made/debootstrap.log" 2>&1 ||
    { tail -20 "$made/debootstrap.log" >&2; fail "debootstrap failed"; }
  printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
    "$mirror" "$suite" "$mirror" "$suite" "${mirror%/debian}/debian-security" "$suite" \
    >"$made/root/etc/apt/sources.list"
  echo 'Acquire::Languages "none";' >"$made/root/etc/apt/apt.conf.d/99no-translations"
  rm -f "$made/root"/var/cache/apt/archives/*.deb
  tar --one-file-system -C "$made/root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  remove "$made"
  made=
fi
exec 9>&-

mkdir "$root"
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Package scripts start no services here.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
find "$cache/$suite-archives" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives" {} +
cp "$deb" "$root/tmp/"

"${in_root[@]}" apt-get update -q >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get update failed"; }
# A root used once: dpkg need not sync every file it writes.
"${in_root[@]}" apt-get install -y -q -o Dpkg::Options::=--force-unsafe-io "/tmp/$(basename "$deb")" >>"$scratch/apt.log" 2>&1 ||
  { tail -40 "$scratch/apt.log" >&2; fail "apt-get install of the package failed"; }
# Keep what was fetched for the next run, without what the archive no longer has.
"${in_root[@]}" apt-get autoclean -q >/dev/null
rm -f "$cache/$suite-archives"/*.deb
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -t "$cache/$suite-archives" {} +

# Programs run without a network: the window's start-up searches for devices.
help=$(unshare -n "${in_root[@]}" tavrin-cli --help 2>&1) ||
  fail "tavrin-cli --help failed in the root: $help"
[[ $help == *tavrin-cli* ]] || fail "tavrin-cli --help printed no usage: $help"

fonts=$("${in_root[@]}" fc-list :lang=zh family)
[[ -n $fonts ]] || fail "no Chinese font in the root"

# The window starts and stays up until it is ended: timeout's 124.
status=0
timeout -k 5 10 unshare -n "${in_root[@]}" QT_QPA_PLATFORM=offscreen tavrin >"$scratch/window.log" 2>&1 || status=$?
if [[ $status -ne 124 ]]; then
  cat "$scratch/window.log" >&2
  fail "the window ended by itself with status $status"
fi
if grep -qi 'platform plugin\|Cannot find font' "$scratch/window.log"; then
  cat "$scratch/window.log" >&2
  fail "Qt could not set up the window"
fi
echo "ok: $(basename "$deb") installed into a fresh $suite root; Chinese fonts: $(echo "$fonts" | paste -sd ';')"
