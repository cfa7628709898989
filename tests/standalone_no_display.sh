#!/usr/bin/env bash
# The standalone application without a display: --help and --version print
# and exit 0, a start says it needs a display and exits 1, and none of them
# crashes or reaches the audio device.
#   standalone_no_display.sh APP
set -uo pipefail

app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# name | DISPLAY (- for unset) | arguments | exit code | text on stdout or stderr
while IFS='|' read -r name display arguments expected text; do
    if [[ "$display" == "-" ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$app" $arguments >"$work/out" 2>"$work/err"
    else
        env DISPLAY="$display" timeout 20 "$app" $arguments >"$work/out" 2>"$work/err"
    fi
    code=$?

    if [[ "$code" != "$expected" ]] || ! grep -qF -- "$text" "$work/out" "$work/err"; then
        echo "FAIL: $name: exit $code (expected $expected), output:" >&2
        cat "$work/out" "$work/err" >&2
        failures=$((failures + 1))
    # JACK's own client messages (the help itself names the JACK port).
    elif grep -qiE "jack server|connect to server|jackd" "$work/out" "$work/err"; then
        echo "FAIL: $name: the audio device was opened" >&2
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done <<'CASES'
help without DISPLAY|-|--help|0|--version
version without DISPLAY|-|--version|0|Tonlark
start without DISPLAY|-||1|needs a display
start with a display nobody serves|:9871||1|needs a display
an unknown option|-|--no-such-option|2|unknown option
CASES

exit $((failures > 0))
