#!/usr/bin/env bash
# Starts the standalone application on a private X display with no audio
# device, checks that its window appears and that it is still running after
# five seconds, then closes it. Optionally saves a screenshot:
#   standalone_smoke.sh APP [SCREENSHOT.png]
set -uo pipefail

app="$1"
screenshot="${2:-}"
work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"

cleanup()
{
    [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private display, whatever the caller has.
for display_number in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]] && continue
    Xvfb ":$display_number" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    xvfb_pid=
done
[[ -n "${xvfb_pid:-}" ]] || { echo "could not start Xvfb"; exit 1; }
export DISPLAY=":$display_number"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 1 50); do
    window="$(xdotool search --name '^Tonlark$' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]] && break
    sleep 0.2
done

if [[ -z "$window" ]]; then
    echo "no window titled Tonlark appeared"
    cat "$work/app.log"
    exit 1
fi

sleep 5

if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "the application exited early"
    cat "$work/app.log"
    exit 1
fi

if [[ -n "$screenshot" ]]; then
    import -window root "$screenshot"
fi

kill -TERM "$app_pid"
for _ in $(seq 1 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
app_pid=
echo "window '$(xdotool getwindowname "$window" 2>/dev/null || echo Tonlark)' shown and running for 5 s"
exit 0
