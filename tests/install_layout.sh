#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts everything where users and
# hosts look: the application and tonlark-analyze in bin, the VST3 bundle in
# lib/vst3, the LV2 bundle in lib/lv2 (its manifest naming the http URI), and
# a valid menu entry with its icon in share.
#
#   install_layout.sh BUILD_DIR LV2_URI
set -uo pipefail

build="${1:?usage: install_layout.sh BUILD_DIR LV2_URI}"
uri="${2:?usage: install_layout.sh BUILD_DIR LV2_URI}"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

for file in bin/Tonlark bin/tonlark-analyze lib/vst3/Tonlark.vst3/Contents/x86_64-linux/Tonlark.so; do
    [[ -x "$prefix/$file" ]] || fail "$file is missing or not executable"
done

for file in lib/lv2/Tonlark.lv2/manifest.ttl lib/lv2/Tonlark.lv2/dsp.ttl share/applications/tonlark.desktop \
    share/icons/hicolor/scalable/apps/tonlark.svg; do
    [[ -s "$prefix/$file" ]] || fail "$file is missing"
done

if command -v lv2ls >/dev/null; then
    found="$(LV2_PATH="$prefix/lib/lv2" lv2ls 2>&1)"
    [[ "$found" == "$uri" ]] || fail "lv2ls finds '$found' in the installed bundle, not $uri"
fi

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/tonlark.desktop" || fail "the menu entry is not valid"
fi

exec_name="$(awk -F= '$1 == "Exec" { print $2 }' "$prefix/share/applications/tonlark.desktop")"
[[ -x "$prefix/bin/${exec_name%% *}" ]] || fail "the menu entry starts '$exec_name', which is not installed in bin"

((failures == 0)) && echo "PASS: installed in $prefix"
((failures == 0))
