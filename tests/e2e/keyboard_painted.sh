#!/usr/bin/env bash
# End to end: the painted controls reached and pressed with the keyboard
# alone. The mouse pointer rests over the window's header band until the last
# step, which checks that a click on a painted control still works.
#
#   keyboard_painted.sh APP
#
# 1. Tab moves the focus ring onto the tempo card's chevron; Space collapses
#    the card (the window shrinks) and Space again opens it; the ring is
#    still around the chevron.
# 2. Tab on to the tempo card's ON/OFF pill; Return switches the analysis off
#    (the pill goes grey) and Return again on.
# 3. Tab on to the copy icon; Shift+Tab back through the tempo buttons to the
#    pill and the chevron, then on back to the tuner's pill and chevron.
# 4. A mouse click on the tempo card's chevron still collapses the card.
set -uo pipefail

app="${1:?usage: keyboard_painted.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-keyboard-painted.XXXXXX")"
editor_height=631 # the Default view at 100 %, every card open

# Design rectangles (x y w h) of the painted controls in that view.
tuner_chevron="24 130 12 20"
tuner_pill="40 133 34 14"
tempo_chevron="24 321 12 28"
tempo_pill="40 328 34 14"
copy_icon="538 357 24 24"

# The window as a PNG.
window_png()
{
    headless_screenshot "$1" &&
        convert "$work/$1.xwd" -crop "${HEADLESS_WIN_W}x${HEADLESS_WIN_H}+${HEADLESS_WIN_X}+${HEADLESS_WIN_Y}" +repage "$work/$1.png" &&
        rm -f "$work/$1.xwd"
}

# The window's rectangle for a design rectangle: the editor sits at the
# bottom of the window, inside a one-pixel border.
window_rect()
{
    awk -v r="$1" -v wh="$HEADLESS_WIN_H" -v eh="$editor_height" \
        'BEGIN { split(r, a, " "); print a[1] + 1, wh - 1 - eh + a[2], a[3], a[4] }'
}

# PASS when the focus ring (the accent green at full strength) runs round
# the W x H control at X Y of the PNG: on each of its four sides, in a band
# a few pixels outside it, most pixels along that side are ring pixels.
ring_around()
{
    python3 - "$@" <<'PY'
import subprocess, sys
png, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True).stdout.split()
W, H = int(size[0]), int(size[1])
raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True).stdout

def ring(px, py):
    if not (0 <= px < W and 0 <= py < H):
        return False
    i = 3 * (py * W + px)
    r, g, b = raw[i], raw[i + 1], raw[i + 2]
    return g >= 160 and g - r > 50 and g - b > 20

def best(lines):
    return max(sum(ring(px, py) for px, py in line) / len(line) for line in lines)

# The ring is drawn 2 pixels outside the control with rounded corners: the
# middle of each side, a band 0 to 6 pixels out.
xs = range(x + w // 4, x + w - w // 4 + 1)
ys = range(y + h // 4, y + h - h // 4 + 1)
top = best([[(px, y - d) for px in xs] for d in range(1, 7)])
bottom = best([[(px, y + h - 1 + d) for px in xs] for d in range(1, 7)])
left = best([[(x - d, py) for py in ys] for d in range(1, 7)])
right = best([[(x + w - 1 + d, py) for py in ys] for d in range(1, 7)])
ok = min(top, bottom, left, right) >= 0.6
print(("PASS" if ok else "FAIL") + f": ring sides top {top:.0%} bottom {bottom:.0%} left {left:.0%} right {right:.0%}")
sys.exit(0 if ok else 1)
PY
}

# How many pixels of the W x H rectangle at X Y of the PNG are green (the
# lit pill's "ON" and fill); an unlit pill is grey.
green_pixels()
{
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- |
        awk -F'[(,)]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if (g > r + 40 && g > b + 20) ++n } END { print n + 0 }'
}

# Presses KEY until the focus ring is around design rectangle RECT; at most
# 40 presses. Prints how many it took.
move_focus_to()
{
    local key="$1" name="$2" rect i
    rect="$(window_rect "$3")"
    for ((i = 1; i <= 40; ++i)); do
        xdotool key "$key"
        sleep 0.25
        window_png "focus-$name-$i" || return 1
        # shellcheck disable=SC2086
        if ring_around "$work/focus-$name-$i.png" $rect >/dev/null; then
            echo "$i"
            return 0
        fi
    done
    return 1
}

# The window's height, measured again.
window_height()
{
    headless_window_geometry && echo "$HEADLESS_WIN_H"
}

# Waits up to 5 s for the window's height to satisfy the awk test on h
# against H0 ("h < h0", "h == h0").
wait_for_height()
{
    local test="$1" h0="$2" i h
    for ((i = 0; i < 25; ++i)); do
        h="$(window_height)"
        if awk -v h="$h" -v h0="$h0" "BEGIN { exit !($test) }"; then
            echo "$h"
            return 0
        fi
        sleep 0.2
    done
    echo "$h"
    return 1
}

headless_init "$work"
headless_begin_checks keyboard_painted
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1.5
headless_window_geometry || headless_check_abort "no window"
open_height="$HEADLESS_WIN_H"
# Over the header band, clear of every control; never clicked.
xdotool mousemove "$((HEADLESS_WIN_X + 300))" "$((HEADLESS_WIN_Y + 45))"

# 1. The tempo card's chevron: Space collapses the card and opens it again.
if presses="$(move_focus_to Tab tempo-chevron "$tempo_chevron")"; then
    headless_check_pass "Tab reached the tempo card's chevron after $presses presses (the focus ring is around it)"
    xdotool key space
    if h="$(wait_for_height "h < h0" "$open_height")"; then
        headless_check_pass "Space on the chevron collapsed the tempo card: the window is $h pixels high, was $open_height"
    else
        headless_check_fail "Space on the chevron left the window $h pixels high (was $open_height)"
    fi
    xdotool key space
    if h="$(wait_for_height "h == h0" "$open_height")"; then
        headless_check_pass "Space again opened the card: the window is $h pixels high again"
    else
        headless_check_fail "a second Space on the chevron left the window $h pixels high (was $open_height)"
    fi
    sleep 0.3
    window_png chevron-again
    # shellcheck disable=SC2046
    result="$(ring_around "$work/chevron-again.png" $(window_rect "$tempo_chevron"))"
    [[ "$result" == PASS* ]] && headless_check_pass "the focus stayed on the chevron (${result#PASS: })" \
        || headless_check_fail "the focus ring left the chevron after it was pressed (${result#FAIL: })"
else
    headless_check_fail "40 presses of Tab never put the focus ring around the tempo card's chevron"
fi

# 2. The tempo card's ON/OFF pill, with Return.
if presses="$(move_focus_to Tab tempo-pill "$tempo_pill")"; then
    headless_check_pass "Tab went on to the tempo card's ON/OFF pill after $presses presses"
    # shellcheck disable=SC2046
    set -- $(window_rect "$tempo_pill")
    lit_before="$(green_pixels "$work/focus-tempo-pill-$presses.png" "$@")"
    xdotool key Return
    sleep 0.5
    window_png pill-off
    lit_off="$(green_pixels "$work/pill-off.png" "$@")"
    xdotool key Return
    sleep 0.5
    window_png pill-on
    lit_on="$(green_pixels "$work/pill-on.png" "$@")"
    if ((lit_off * 4 < lit_before && lit_on * 4 >= lit_before * 3)); then
        headless_check_pass "Return switched the tempo analysis off and on (green pixels in the pill: $lit_before, $lit_off, $lit_on)"
    else
        headless_check_fail "Return on the pill did not switch it off and on (green pixels: $lit_before, $lit_off, $lit_on)"
    fi
else
    headless_check_fail "Tab never put the focus ring around the tempo card's ON/OFF pill"
fi

# 3. On to the copy icon, and back with Shift+Tab.
presses="$(move_focus_to Tab copy-icon "$copy_icon")" && headless_check_pass "Tab went on to the copy icon after $presses presses" \
    || headless_check_fail "Tab never put the focus ring around the copy icon"
presses="$(move_focus_to shift+Tab back-to-pill "$tempo_pill")" && headless_check_pass "Shift+Tab went back to the tempo card's pill in $presses presses" \
    || headless_check_fail "Shift+Tab never went back to the tempo card's pill"
presses="$(move_focus_to shift+Tab back-to-chevron "$tempo_chevron")" && ((presses == 1)) &&
    headless_check_pass "one Shift+Tab more reached the tempo card's chevron" ||
    headless_check_fail "Shift+Tab from the pill did not go to the chevron (${presses:-none} presses)"
presses="$(move_focus_to shift+Tab tuner-pill "$tuner_pill")" && headless_check_pass "Shift+Tab went back to the tuner card's pill in $presses presses" \
    || headless_check_fail "Shift+Tab never reached the tuner card's pill"
presses="$(move_focus_to shift+Tab tuner-chevron "$tuner_chevron")" && ((presses == 1)) &&
    headless_check_pass "one Shift+Tab more reached the tuner card's chevron" ||
    headless_check_fail "Shift+Tab from the tuner's pill did not go to its chevron (${presses:-none} presses)"

# 4. The mouse still reaches the painted surface.
headless_editor_click 30 335 "$editor_height" || headless_check_fail "cannot click the tempo card's chevron"
if h="$(wait_for_height "h < h0" "$open_height")"; then
    headless_check_pass "a click on the tempo card's chevron still collapses it (the window is $h pixels high)"
else
    headless_check_fail "a click on the tempo card's chevron left the window $h pixels high"
fi

headless_close_app || headless_check_fail "the window did not close cleanly"
echo "keyboard_painted: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
