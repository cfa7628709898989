#!/usr/bin/env bash
# The Debian package made by `cpack -G DEB`: what it holds and where, its
# declared dependencies, a valid menu entry, an LV2 bundle that lv2ls finds,
# a manual page that renders and names every option of --help. As root, on a
# machine without Tonlark's package, it is also installed with dpkg and
# removed again, and nothing of it may be left.
#
#   package_deb.sh BUILD_DIR LV2_URI
set -uo pipefail

build="${1:?usage: package_deb.sh BUILD_DIR LV2_URI}"
uri="${2:?usage: package_deb.sh BUILD_DIR LV2_URI}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/out/tonlark_*.deb 2>/dev/null | head -n 1)"
[[ -f "$deb" ]] || { echo "FAIL: cpack made no tonlark_*.deb"; ls "$work/out"; exit 1; }
echo "package: $(basename "$deb")"

[[ "$(dpkg-deb -f "$deb" Package)" == tonlark ]] || fail "the package is not called tonlark"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libfftw3 libflac libvorbis libfreetype6 libasound2 libx11-6 libxext6 fonts-dejavu-core; do
    [[ "$depends" == *"$library"* ]] || fail "Depends does not name $library: $depends"
done

contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')"
for path in /usr/bin/Tonlark /usr/bin/tonlark-analyze /usr/share/man/man1/tonlark-analyze.1.gz \
    /usr/lib/vst3/Tonlark.vst3/Contents/x86_64-linux/Tonlark.so /usr/lib/lv2/Tonlark.lv2/manifest.ttl \
    /usr/share/applications/tonlark.desktop /usr/share/icons/hicolor/scalable/apps/tonlark.svg \
    /usr/share/doc/tonlark/README.md /usr/share/doc/tonlark/copyright; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
grep -q '^/usr/local' <<<"$contents" && fail "the package installs into /usr/local"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tonlark.desktop" || fail "the menu entry is not valid"
found="$(LV2_PATH="$root/usr/lib/lv2" lv2ls 2>&1)"
[[ "$found" == "$uri" ]] || fail "lv2ls finds '$found' in the packaged bundle, not $uri"

# The manual page renders cleanly and names every option that --help names.
man_page="$work/tonlark-analyze.1"
gzip -dc "$root/usr/share/man/man1/tonlark-analyze.1.gz" >"$man_page"
warnings="$(groff -wall -mandoc -Tutf8 "$man_page" 2>&1 >/dev/null)"
[[ -z "$warnings" ]] || fail "the manual page does not render cleanly: $warnings"
rendered="$(groff -mandoc -Tutf8 "$man_page" 2>/dev/null | sed 's/.\x08//g')"
for option in $("$root/usr/bin/tonlark-analyze" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qF -- "$option" <<<"$rendered" || fail "the manual page does not describe $option"
done

# Installed for real and removed again, where this run may do so.
if [[ $(id -u) -eq 0 ]] && ! dpkg-query -W tonlark >/dev/null 2>&1; then
    if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
        command -v tonlark-analyze >/dev/null || fail "tonlark-analyze is not on the PATH after dpkg -i"
        man -w tonlark-analyze >/dev/null 2>&1 || fail "man does not find tonlark-analyze after dpkg -i"
        lv2ls 2>/dev/null | grep -qxF "$uri" || fail "lv2ls does not list $uri after dpkg -i"
        installed="$(dpkg -L tonlark | while read -r path; do [[ -f "$path" ]] && echo "$path"; done)"
        dpkg -r tonlark >>"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(tail -n 3 "$work/dpkg.log")"
        while read -r path; do
            [[ -n "$path" && -e "$path" ]] && fail "$path is left after dpkg -r"
        done <<<"$installed"
    else
        fail "dpkg -i failed: $(tail -n 5 "$work/dpkg.log")"
        dpkg -r tonlark >/dev/null 2>&1
    fi
else
    echo "not installed for real (not root, or a tonlark package is already installed)"
fi

((failures == 0)) && echo "PASS"
((failures == 0))
