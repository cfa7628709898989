#!/usr/bin/env bash
# Starts the standalone application on a private X display with no audio
# device, checks that its window appears and that it is still running after
# five seconds, then closes it. Optionally saves a screenshot:
#   standalone_smoke.sh APP [SCREENSHOT.png]
set -uo pipefail

source "$(dirname "$0")/../scripts/lib/headless.sh"

app="$1"
screenshot="${2:-}"
work="$(mktemp -d)"
headless_init "$work"

cleanup()
{
    headless_stop_all
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*"
    [[ -f "$work/app.log" ]] && cat "$work/app.log"
    exit 1
}

headless_start_display || fail "could not start Xvfb"
headless_start_app "$app" || fail "could not start $app"
headless_poll 10 headless_window_shown_or_gone && headless_app_alive || fail "no window titled Tonlark appeared"

sleep 5
headless_app_alive || fail "the application exited early"

if [[ -n "$screenshot" ]]; then
    import -window root "$screenshot"
fi

headless_close_app || fail "the application did not quit cleanly through its close button"
echo "window 'Tonlark' shown, running for 5 s and closed cleanly"
exit 0
