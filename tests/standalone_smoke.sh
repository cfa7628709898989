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

headless_remove_all_on_exit

headless_start_display || headless_fail "could not start Xvfb"
headless_start_app "$app" || headless_fail "could not start $app"
headless_poll 10 headless_window_shown_or_gone && headless_app_alive || headless_fail "no window titled Tonlark appeared"

sleep 5
headless_app_alive || headless_fail "the application exited early"

if [[ -n "$screenshot" ]]; then
    import -window root "$screenshot"
fi

headless_close_app || headless_fail "the application did not quit cleanly through its close button"
echo "window 'Tonlark' shown, running for 5 s and closed cleanly"
exit 0
