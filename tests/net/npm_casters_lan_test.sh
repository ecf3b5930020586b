#!/usr/bin/env bash
# Two real caster libraries from npm, dlnacasts and upnp-mediarenderer-client,
# each cast a URL from the LAN's phone into `tavrin-cli sniff --complete` on
# its host, run by the machine's node: the caster must report success, hear
# from the renderer's events that it plays, and sniff must print the URL. The libraries are installed from the npm registry
# into a cache the first time (TAVRIN_NPM_CASTERS, ~/.cache/tavrin/npm-casters
# by default). Exits 77 (skipped) when node or npm is missing.
# Usage: npm_casters_lan_test.sh LAN_SCRIPT TAVRIN_CLI CASTER_JS
set -uo pipefail
lan=$1 cli=$2 caster=$3

command -v node >/dev/null && command -v npm >/dev/null || { echo "npm_casters_lan_test: skipped: no node or npm" >&2; exit 77; }

prefix=${TAVRIN_NPM_CASTERS:-$HOME/.cache/tavrin/npm-casters}
packages=(dlnacasts@0.1.0 upnp-mediarenderer-client@1.4.0)
if [ ! -d "$prefix/node_modules/dlnacasts" ] || [ ! -d "$prefix/node_modules/upnp-mediarenderer-client" ]; then
  mkdir -p "$prefix"
  timeout 300 npm install --prefix "$prefix" --no-audit --no-fund --no-save "${packages[@]}" >&2 ||
    { echo "npm_casters_lan_test: npm could not install ${packages[*]}" >&2; exit 1; }
fi

work=$(mktemp -d)
sniff=
cleanup() {
  [ -n "$sniff" ] && kill "$sniff" 2>/dev/null && wait "$sniff" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
# Runs sniff on host, the caster on the phone, and checks both.
cast_with() {
  local name=$1 url=$2
  "$lan" exec host timeout 90 "$cli" sniff --complete --json >"$work/$name.out" 2>"$work/$name.err" &
  sniff=$!
  # Until the renderer answers (at most 10 s).
  "$lan" exec phone bash -c 'for i in $(seq 100); do
      (exec 3<>/dev/tcp/10.77.0.1/18889) 2>/dev/null && exit 0; sleep 0.1; done; exit 1' ||
    { echo "$name: the renderer did not start: $(cat "$work/$name.err")" >&2; failures=$((failures + 1)); }
  "$lan" exec phone env NODE_PATH="$prefix/node_modules" timeout 40 node "$caster" "$name" "$url" \
    http://10.77.0.1:18889/description.xml >"$work/$name.cast" 2>&1
  sleep 0.3
  kill "$sniff" 2>/dev/null
  wait "$sniff" 2>/dev/null
  sniff=
  local ok=1
  grep -qx "cast ok" "$work/$name.cast" || ok=0
  grep -q '^status .*"PLAYING"' "$work/$name.cast" || ok=0
  grep -qF "\"url\":\"$url\"" "$work/$name.out" || ok=0
  if [ $ok -eq 1 ]; then
    echo "$name: cast ok, captured"
  else
    echo "$name: FAILED" >&2
    echo "--- caster:" >&2; cat "$work/$name.cast" >&2
    echo "--- sniff:" >&2; cat "$work/$name.out" "$work/$name.err" >&2
    failures=$((failures + 1))
  fi
}

cast_with dlnacasts "http://10.77.0.9/movies/a.mp4?x=1"
cast_with upnp-mediarenderer-client "http://10.77.0.9/movies/b.mp4?y=2"
[ $failures -eq 0 ]
