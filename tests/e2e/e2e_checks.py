#!/usr/bin/env python3
"""Verdicts of the end-to-end run, from OCR text, the measured audio and the
settings file. Each command prints one line starting with PASS, SKIP or
FAIL and exits with 0, 77 or 1.

    e2e_checks.py audio COMPARE.txt MAX_LEVEL_DB MIN_CORRELATION
    e2e_checks.py static SHOT.txt
    e2e_checks.py live BEFORE.txt AFTER.txt...
    e2e_checks.py pitch BASELINE.txt SHOT.txt...
    e2e_checks.py tempo BPM SHOT.txt...          (newest shot last)
    e2e_checks.py settings SETTINGS_FILE
    e2e_checks.py guided WINDOW.png STRINGS CURRENT TUNED  (Default view, 100 %)
    e2e_checks.py lit WINDOW.png WORD             (a toggle button's label drawn in green)
    e2e_checks.py badge WINDOW.png EDITOR_HEIGHT KIND  (the tempo badge's fill: tracking, busy
                                                  or neutral; Default view at 100 %)
    e2e_checks.py clicks RECORDING.wav COUNT INTERVAL_S TOLERANCE_S
                                                  (COUNT clicks INTERVAL_S apart)
    e2e_checks.py ring WINDOW.png CX CY W H       (the keyboard focus ring around the W x H control
                                                  centred at CX, CY in the window)
    e2e_checks.py beats SHOT.txt...               ("Beats Analyzed" counts on steadily; oldest first,
                                                  one second apart)
    e2e_checks.py nochoices SHOT.txt...           (no Half / Double tempo offered under "-- BPM")
    e2e_checks.py readout EDITOR_HEIGHT WINDOW.png
                                                  (prints the tempo display's "BPM", then the "Live
                                                  Tempo" field's, "-" where unreadable; always PASS)
    e2e_checks.py livetempo CLI.json WRITTEN_BPM TOLERANCE SHOT.png...
                                                  (Live shows the tempo tonlark-analyze --tempo --json
                                                  read, within TOLERANCE BPM, "Tracking", in every shot
                                                  it can be read in; Default view at 100 %)

OCR text is matched loosely: the layout of the window will change, and
OCR reads dashes, spacing and small text in more than one way."""

import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import wavtool  # noqa: E402
import xml.etree.ElementTree as ElementTree

PASS, SKIP, FAIL = 0, 77, 1


def verdict(code, message):
    print({PASS: "PASS", SKIP: "SKIP", FAIL: "FAIL"}[code] + ": " + message)
    return code


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def one_line(text):
    return " ".join(text.split())


DASH = "[-\u2014\u2013~_]+"

# The editor's height in the Default view at 100 %, every card open.
DEFAULT_EDITOR_HEIGHT = 631


# --- audio ----------------------------------------------------------------------

def check_audio(compare_path, max_level_db, min_correlation):
    values = dict(line.split("=", 1) for line in read(compare_path).splitlines() if "=" in line)
    if "error" in values:
        return verdict(FAIL, "pass-through: " + values["error"])

    level = float(values.get("level_difference_db", "nan"))
    corr = float(values.get("correlation", "nan"))
    summary = (f"pass-through level {level:+.4f} dB, correlation {corr:.6f} "
               f"over {values.get('compared_seconds', '?')} s (lag {values.get('lag_samples', '?')} samples)")

    if math.isfinite(level) and abs(level) <= max_level_db and corr > min_correlation:
        return verdict(PASS, summary)
    return verdict(FAIL, summary + f"; wanted |level| <= {max_level_db} dB and correlation > {min_correlation}")


# --- static text ----------------------------------------------------------------

def check_static(shot_path):
    text = read(shot_path)
    wanted = {
        "the title": r"Tonlark",
        "the wrapper's Options button": r"Options",
        "the Live button": r"\bLive\b",
        "the Analyze button": r"\bAnaly[sz]e\b",
    }
    missing = [name for name, pattern in wanted.items() if not re.search(pattern, text)]
    if missing:
        return verdict(FAIL, "the window does not show " + ", ".join(missing) + f": {one_line(text)!r}")
    return verdict(PASS, "the window shows its title, the Options button and the Live and Analyze buttons")


# --- Live -------------------------------------------------------------------------

LIVE_STATUS = re.compile(r"Waiting for Audio|Listening|Evaluating|Tracking", re.IGNORECASE)


# Before any sound the standalone application's Analyze already waits for
# audio (it listens as Live does where no transport can play); a status that
# follows a sound would be wrong there.
FOLLOWING_STATUS = re.compile(r"Listening|Evaluating|Tracking", re.IGNORECASE)


def check_live(before_path, after_paths):
    before = read(before_path)
    if FOLLOWING_STATUS.search(before):
        return verdict(FAIL, f"the window showed a listening status before any sound: {one_line(before)!r}")

    for path in after_paths:
        match = LIVE_STATUS.search(read(path))
        if match:
            return verdict(PASS, f"after the Live click the window shows '{match.group(0)}'")
        # Listening, Evaluating and Tracking are drawn on amber or green.
        png = path[:-len(".txt")] + ".png"
        kind = badge_kind(png, DEFAULT_EDITOR_HEIGHT)[0] if os.path.exists(png) else "neutral"
        if kind != "neutral":
            return verdict(PASS, f"after the Live click the window shows a {kind} status badge")

    return verdict(FAIL, "after the Live click no window showed 'Waiting for Audio', 'Listening', "
                         f"'Evaluating' or 'Tracking': {one_line(read(after_paths[-1]))!r}")


# --- pitch ------------------------------------------------------------------------

NO_PITCH = re.compile(r"Pitch:?\s*" + DASH + r"|(^|\s)" + DASH + r"\s*Hz|Waiting for pitch", re.IGNORECASE)
FREQUENCY = re.compile(r"(\d{2,4}(?:[.,]\d{1,2})?)\s*Hz", re.IGNORECASE)
# OCR reads the large green "A4" as "Ad" now and then.
NOTE_A = re.compile(r"(?<![A-Za-z#])A[4d]?(?![A-Za-z0-9#\u266f\u266d])")


def count_a440(text):
    """How often the text shows the note A and a frequency within 2.5 Hz of
    440. The editor can show a reference "A = 440.0 Hz" as well, which is why
    the counts are compared with a screenshot taken in silence."""
    notes = len(NOTE_A.findall(text))
    freqs = 0
    for value in FREQUENCY.findall(text):
        try:
            if abs(float(value.replace(",", ".")) - 440.0) <= 2.5:
                freqs += 1
        except ValueError:
            pass
    return notes, freqs


OCR_SCALE = 3  # the screenshots' OCR boxes are in a window enlarged this many times


def read_note_above_frequency(shot_txt_path):
    """The tuner draws the note as one large letter above its frequency line,
    which OCR of the whole window often leaves out. Reads it on its own: the
    box right above the word that carries a frequency with two decimals,
    as a single character."""
    base = shot_txt_path[:-len(".txt")]
    try:
        rows = read(base + ".tsv").splitlines()[1:]
    except OSError:
        return ""
    for row in rows:
        cells = row.split("\t")
        if len(cells) < 12 or not re.fullmatch(r"\d{2,4}[.,]\d{2}", cells[11].strip()):
            continue
        left, top, width = (int(cells[i]) // OCR_SCALE for i in (6, 7, 8))
        crop = f"{width + 80}x72+{max(left - 40, 0)}+{max(top - 74, 0)}"
        image = base + "-note.pgm"
        if subprocess.run(["convert", base + ".png", "-crop", crop, "+repage", "-colorspace", "Gray",
                           "-resize", "300%", "-negate", "-depth", "8", image],
                          capture_output=True).returncode != 0:
            continue
        result = subprocess.run(["tesseract", image, "-", "--psm", "10"], capture_output=True, text=True)
        return result.stdout.strip()
    return ""


def check_pitch(baseline_path, shot_paths):
    base_notes, base_freqs = count_a440(read(baseline_path))
    shown = []

    for path in shot_paths:
        text = read(path)
        if NO_PITCH.search(text):
            continue
        notes, freqs = count_a440(text)
        if freqs > base_freqs and notes <= base_notes:
            note = read_note_above_frequency(path)
            if NOTE_A.fullmatch(note):
                notes += 1
            text += f" [note read on its own: {note!r}]"
        if notes > base_notes and freqs > base_freqs:
            return verdict(PASS, f"the window shows the tone as A, 440 Hz: {one_line(text)!r}")
        shown.append(one_line(text))

    if not shown:
        return verdict(FAIL, "the window showed no pitch while the tone played")
    return verdict(FAIL, f"the tone (A, 440 Hz) is shown as something else: {shown[-1]!r}")


# --- tempo ------------------------------------------------------------------------

# The final "M" is sometimes lost where a button sits close to the readout.
BPM_VALUE = re.compile(r"(\d{2,3}(?:[.,]\d{1,2})?)\s*BPM?", re.IGNORECASE)


def check_tempo(expected_bpm, shot_paths):
    tolerance = 0.03 * expected_bpm

    for path in reversed(shot_paths):
        text = read(path)
        values = []
        for value in BPM_VALUE.findall(text):
            try:
                values.append(float(value.replace(",", ".")))
            except ValueError:
                pass
        if not values:
            continue
        near = [v for v in values if abs(v - expected_bpm) <= tolerance]
        if near:
            return verdict(PASS, f"the clicks read {near[0]:g} BPM (expected {expected_bpm:g}): {one_line(text)!r}")
        return verdict(FAIL, f"the clicks ({expected_bpm:g} BPM) read {', '.join(f'{v:g}' for v in values)} BPM: "
                             f"{one_line(text)!r}")

    return verdict(FAIL, "the window showed no tempo while the clicks played")


def find_click_onsets(path, threshold=0.05, quiet_seconds=0.1):
    """Times (s) where the recording rises above the threshold after at least
    quiet_seconds below it: the starts of the clicks."""
    rate, channels = wavtool.read_wav(path)
    quiet_needed = int(quiet_seconds * rate)
    onsets, quiet = [], quiet_needed
    for i in range(len(channels[0])):
        loud = any(abs(ch[i]) > threshold for ch in channels)
        if loud and quiet >= quiet_needed:
            onsets.append(i / rate)
        quiet = 0 if loud else quiet + 1
    return onsets


def check_clicks(path, count, interval, tolerance):
    onsets = find_click_onsets(path)
    gaps = [b - a for a, b in zip(onsets, onsets[1:])]
    summary = (f"{len(onsets)} clicks at " + ", ".join(f"{t:.3f}" for t in onsets) + " s"
               + (", gaps " + ", ".join(f"{g * 1000:.1f}" for g in gaps) + " ms" if gaps else ""))
    if len(onsets) == count and all(abs(g - interval) <= tolerance for g in gaps):
        return verdict(PASS, summary)
    return verdict(FAIL, summary + f"; wanted {count} clicks {interval * 1000:.1f} ms apart (+-{tolerance * 1000:.1f} ms)")


# --- settings ---------------------------------------------------------------------

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_juce_base64(text):
    """Decodes juce::MemoryBlock::toBase64Encoding: "<size>.<6-bit digits>",
    the digits least significant first. Returns None when malformed."""
    size_text, dot, digits = text.partition(".")
    if not dot or not size_text.isdigit():
        return None
    size = int(size_text)
    value = 0
    for i, ch in enumerate(digits):
        index = JUCE_BASE64.find(ch)
        if index < 0:
            return None
        value |= index << (6 * i)
    if len(digits) * 6 < size * 8:
        return None
    return (value & ((1 << (size * 8)) - 1)).to_bytes(size, "little")


def check_settings(settings_path):
    try:
        root = ElementTree.fromstring(read(settings_path))
    except (OSError, ElementTree.ParseError) as error:
        return verdict(FAIL, f"the settings file cannot be read: {error}")

    values = {v.get("name"): v for v in root.iter("VALUE")}
    if "filterState" not in values:
        return verdict(FAIL, "the settings file written at exit holds no filterState value")

    encoded = values["filterState"].get("val", "")
    if not encoded:
        return verdict(FAIL, "the filterState value is empty")

    state = decode_juce_base64(encoded)
    if state is None:
        return verdict(FAIL, f"the filterState value is malformed: {encoded[:60]!r}")
    if b"TonlarkState" not in state:
        return verdict(FAIL, f"the saved state holds no TonlarkState element ({len(state)} bytes)")
    return verdict(PASS, f"the settings file written at exit holds the processor's state ({len(state)} bytes)")


# --- guided tuning ---------------------------------------------------------------

def pixel(png, x, y):
    out = subprocess.run(["convert", png, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                         capture_output=True, text=True).stdout
    values = re.findall(r"\d+", out)
    return tuple(int(v) for v in values[:3]) if len(values) >= 3 else (0, 0, 0)


def check_guided(png, strings, current, tuned):
    """The guided string slots of the Default view at 100 %: a row across the
    tuner card, slot i centred at 68 + step * i in the window (the design's
    card inset plus the window's border). The row is found by the slot
    labels OCR reads; each slot is told by its fill beside the label: the
    current one green, a tuned one faintly green, the others grey."""
    strings, current, tuned = int(strings), int(current), int(tuned)
    def label_tops(crop_top, crop_height):
        # The labels' tops in the window, read in a band of it (all of it
        # when crop_height is 0).
        image = png[:-len(".png")] + "-slots.pgm"
        crop = ["-crop", f"10000x{crop_height}+0+{crop_top}", "+repage"] if crop_height else []
        subprocess.run(["convert", png] + crop + ["-colorspace", "Gray", "-resize", "300%", "-negate", "-depth", "8", image],
                       capture_output=True)
        tsv = subprocess.run(["tesseract", image, "-", "--psm", "11", "tsv"], capture_output=True, text=True).stdout
        return [crop_top + int(cells[7]) // OCR_SCALE for cells in (row.split("\t") for row in tsv.splitlines()[1:])
                if len(cells) >= 12 and re.fullmatch(r"[A-G]", cells[11].strip()) and int(cells[9]) < 60]

    # The whole window first; OCR now and then misses single letters there,
    # so then the band of the tuner card where the row lies, on its own.
    tops = label_tops(0, 0)
    if len(tops) < 2:
        tops = label_tops(150, 80)
    if len(tops) < 2:
        return verdict(FAIL, f"no row of string labels in {png}")
    top = max(set(tops), key=tops.count)
    slot_width = (552 - 5 * (strings - 1)) // strings
    kinds = []
    for i in range(strings):
        centre = 1 + 24 + i * (slot_width + 5) + slot_width // 2
        r, g, b = pixel(png, centre - slot_width // 3, top + 4)
        green = g - r
        kinds.append("current" if green > 20 else "tuned" if green > 8 else "open")
    summary = f"slots {kinds}"
    if kinds[current] == "current" and kinds[tuned] == "tuned":
        return verdict(PASS, summary)
    return verdict(FAIL, summary + f"; wanted slot {current} current and slot {tuned} tuned")


def badge_kind(png, editor_height):
    """The tempo card's status badge in the Default view at 100 %, all cards
    open: white words on a coloured pill, which OCR does not read reliably.
    The pill's fill tells the status: "tracking" (green), "busy" (amber:
    listening or evaluating) or "neutral" (grey), with the fill's colour."""
    height = int(subprocess.run(["identify", "-format", "%h", png], capture_output=True, text=True).stdout or 0)
    top = height - 1 - int(editor_height)
    # The pill spans x 241..359 and y 406..423; the words are white, so the
    # fill is what is left after the near-white pixels. (One crop read as raw
    # RGB: a process per pixel takes minutes on a loaded machine.)
    left, first_row, width, rows = 1 + 245, top + 410, 357 - 245, 419 - 410 + 1
    raw = subprocess.run(["convert", png, "-crop", f"{width}x{rows}+{left}+{first_row}", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True).stdout
    if len(raw) < 3 * width * rows:
        return "neutral", (0, 0, 0)
    samples = [tuple(raw[3 * ((y - 410) * width + x - 245):3 * ((y - 410) * width + x - 245) + 3])
               for x in range(245, 357, 6) for y in (410, 414, 419)]
    fill = sorted((p for p in samples if min(p) < 170), key=sum) or [(0, 0, 0)]
    r, g, b = fill[len(fill) // 2]
    kind = "tracking" if g > r + 40 and g > b + 20 else "busy" if r > 150 and g > 120 and b < 120 else "neutral"
    return kind, (r, g, b)


def check_badge(png, editor_height, kind):
    found, (r, g, b) = badge_kind(png, editor_height)
    summary = f"the badge is {found} (rgb {r}, {g}, {b})"
    return verdict(PASS if found == kind else FAIL, summary + ("" if found == kind else f"; wanted {kind}"))


def lit_regions(png):
    """Bounding boxes of the window's lit button fills (a dim accent green):
    connected areas of at least 200 such pixels."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True).stdout
    lit = bytearray(width * height)
    for i in range(width * height):
        r, g = raw[3 * i], raw[3 * i + 1]
        lit[i] = 1 if 90 <= g <= 150 and g - r > 40 else 0
    boxes = []
    for start in range(width * height):
        if not lit[start]:
            continue
        lit[start] = 0
        stack, count = [start], 0
        x0, y0, x1, y1 = width, height, 0, 0
        while stack:
            i = stack.pop()
            count += 1
            x, y = i % width, i // width
            x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
            for j in (i - 1 if x > 0 else -1, i + 1 if x + 1 < width else -1, i - width, i + width):
                if 0 <= j < width * height and lit[j]:
                    lit[j] = 0
                    stack.append(j)
        if count >= 200 and x1 - x0 >= 20 and y1 - y0 >= 10:
            boxes.append((x0, y0, x1 - x0 + 1, y1 - y0 + 1))
    return boxes


def check_lit(png, word):
    """A toggled-on button is drawn with a dim green fill: one of those fills,
    read on its own by OCR, holds the word. (Read in the whole window, OCR
    misses light words on a green fill.)"""
    read_words = []
    for index, (left, top, width, height) in enumerate(lit_regions(png)):
        image = png[:-len(".png")] + f"-lit-{index}.png"
        subprocess.run(["convert", png, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-resize", "400%",
                        "-colorspace", "Gray", "-negate", image], capture_output=True)
        text = subprocess.run(["tesseract", image, "-", "--psm", "7"], capture_output=True, text=True).stdout.strip()
        read_words.append(text)
        if text.lower() == word.lower():
            return verdict(PASS, f"'{word}' is drawn lit (a green button at {left}, {top})")
    return verdict(FAIL, f"no lit button reads '{word}' (lit buttons read {read_words})")


# --- the keyboard focus and stale readings -------------------------------------

def is_ring_pixel(p):
    # The ring is the accent green at full strength; lit buttons are a dim green.
    r, g, b = p
    return g >= 160 and g - r > 50 and g - b > 20


def check_ring(png, cx, cy, width, height):
    """The focus ring: two accent lines, above and below the control, each
    across most of its width, a few pixels outside it."""
    cx, cy, width, height = int(cx), int(cy), int(width), int(height)
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True).stdout

    def at(x, y):
        i = 3 * (y * w + x)
        return raw[i], raw[i + 1], raw[i + 2]

    def edge(rows):
        best = 0.0
        xs = range(max(cx - width // 2 + 8, 0), min(cx + width // 2 - 8, w))
        for y in rows:
            if 0 <= y < h and len(xs) > 0:
                best = max(best, sum(1 for x in xs if is_ring_pixel(at(x, y))) / len(xs))
        return best

    top = edge(range(cy - height // 2 - 7, cy - height // 2 + 1))
    bottom = edge(range(cy + height // 2 - 1, cy + height // 2 + 8))
    summary = f"ring edges at ({cx}, {cy}): top {top:.0%}, bottom {bottom:.0%}"
    return verdict(PASS if top >= 0.6 and bottom >= 0.6 else FAIL, summary)


# The count is a whole number; a decimal right after the label is the Live
# tempo beside it, read where OCR missed the count.
BEATS = re.compile(r"Beats\s*Analy[sz]ed\s*[:|]?\s*(?:Live\s*Tempo\s*)?(\d+)(?![\d.,])", re.IGNORECASE)


def check_beats(shot_paths):
    counts = []
    for path in shot_paths:
        m = BEATS.search(one_line(read(path)))
        if m:
            counts.append(int(m.group(1)))
    if len(counts) < 3:
        return verdict(SKIP, f"'Beats Analyzed' read in {len(counts)} of {len(shot_paths)} shots: {counts}")
    steps = [b - a for a, b in zip(counts, counts[1:])]
    # One second apart, at most about four beats (up to 240 BPM) a second
    # plus OCR's timing slack, and never backwards.
    if all(0 <= step <= 6 for step in steps):
        return verdict(PASS, f"'Beats Analyzed' counts on steadily: {counts}")
    return verdict(FAIL, f"'Beats Analyzed' jumps: {counts}")


STALE_CHOICE = re.compile(r"(Half|Double)\s*[0-9]{2,3}[.,]\s*[0-9]", re.IGNORECASE)
# The tempo display's "-- BPM" (the host card's empty tempo reads "BPM -").
NO_TEMPO = re.compile(r"(-{2,}|[\u2014\u2013])\s*BPM", re.IGNORECASE)


def check_no_choices(shot_paths):
    seen = 0
    for path in shot_paths:
        text = one_line(read(path))
        if not NO_TEMPO.search(text):
            continue
        seen += 1
        m = STALE_CHOICE.search(text)
        if m:
            return verdict(FAIL, f"'{m.group(0)}' offered under '-- BPM' in {os.path.basename(path)}: {text}")
    if seen == 0:
        return verdict(SKIP, "no shot showed '-- BPM'")
    return verdict(PASS, f"no Half / Double tempo offered in the {seen} shots showing '-- BPM'")


# --- the tempo display, read on its own -----------------------------------------

# Where the tempo display's "99.9 BPM" and the "Live Tempo" field's
# "99.92 BPM" lie in the Default view at 100 %, all cards open (design
# points: left, top, width, height). The first box keeps clear of the
# confidence ring on its left and the Alt button on its right.
MAIN_READOUT = (221, 363, 210, 40)
LIVE_FIELD = (304, 511, 110, 24)
READOUT_VALUE = re.compile(r"(\d{2,3}[.,]\d{1,2})\s*B?P?M?")


def ocr_box(png, editor_height, box, scale):
    """The number in one box of the window, enlarged SCALE times and read as a
    single line; None when OCR finds none."""
    left, top, width, height = box
    window_height = int(subprocess.run(["identify", "-format", "%h", png], capture_output=True, text=True).stdout or 0)
    y = window_height - 1 - editor_height + top
    image = png[:-len(".png")] + f"-box-{left}-{scale}.pgm"
    made = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{1 + left}+{y}", "+repage", "-colorspace", "Gray",
                           "-resize", f"{scale}%", "-negate", "-depth", "8", image], capture_output=True)
    if made.returncode != 0:
        return None
    text = subprocess.run(["tesseract", image, "-", "--psm", "7"], capture_output=True, text=True).stdout
    os.remove(image)
    m = READOUT_VALUE.search(text.replace(" ", ""))
    return float(m.group(1).replace(",", ".")) if m else None


def tallest_bpm_in_tsv(tsv_path):
    """The whole window's OCR: the number before "BPM" drawn in the largest
    type, which is the tempo display's (Half, Double and Live Tempo are
    smaller)."""
    try:
        rows = [row.split("\t") for row in read(tsv_path).splitlines()[1:]]
    except OSError:
        return None
    words = [r for r in rows if len(r) >= 12 and r[0] == "5"]
    best, best_height = None, 0
    for word, following in zip(words, words[1:]):
        m = re.fullmatch(r"(\d{2,3}[.,]\d)", word[11].strip())
        if m and re.match(r"B?PM?$", following[11].strip()) and int(word[9]) > best_height:
            best, best_height = float(m.group(1).replace(",", ".")), int(word[9])
    return best


def read_readouts(png, editor_height):
    """The tempo display's value and the Live Tempo field's, each read in its
    own box. OCR now and then misreads or drops a digit on a loaded machine's
    screenshot, so a value is taken only when two readings agree: the display
    at two enlargements, or the display and the field (which shows the same
    Live tempo with two decimals)."""
    live = None
    for scale in (300, 400):
        live = ocr_box(png, editor_height, LIVE_FIELD, scale)
        if live is not None:
            break
    readings = []
    for scale in (300, 400, 200):
        value = ocr_box(png, editor_height, MAIN_READOUT, scale)
        if value is None:
            continue
        if live is not None and abs(value - live) <= 0.051:
            return value, live
        if value in readings:
            return value, live
        readings.append(value)
    whole = tallest_bpm_in_tsv(png[:-len(".png")] + ".tsv")
    if whole is not None and (whole in readings or (live is not None and abs(whole - live) <= 0.051)):
        return whole, live
    return None, live


def check_live_tempo(cli_json, written_bpm, tolerance, shot_pngs):
    """Live on a recording shows what the command line reads from the same
    samples: the same tempo within TOLERANCE BPM (so the same metrical level:
    the nearest other level is a third away), with the status "Tracking", in
    every shot the display can be read in; at least three must be."""
    import json
    try:
        tempo = json.loads(read(cli_json).splitlines()[0])["tempo"]
        expected, cli_status = float(tempo["bpm"]), tempo["status"]
        per_second = tempo.get("bpmPerSecond") or []
    except (OSError, IndexError, KeyError, TypeError, ValueError) as error:
        return verdict(FAIL, f"no tempo in the command line's report {cli_json}: {error}")

    def cli_at(name):
        # The shots are named NAME-SECONDS (into the audio); the command
        # line's reading of Live at that second helps tell where a
        # difference comes from.
        m = re.search(r"-(\d+)$", name)
        second = int(m.group(1)) if m else -1
        value = per_second[second] if 0 <= second < len(per_second) else None
        return f" [command line's Live reading {value:g}]" if isinstance(value, (int, float)) else ""

    seen, wrong, not_tracking = [], [], []
    for png in shot_pngs:
        name = os.path.basename(png)[:-len(".png")]
        value, live = read_readouts(png, DEFAULT_EDITOR_HEIGHT)
        kind = badge_kind(png, DEFAULT_EDITOR_HEIGHT)[0]
        if value is None:
            continue
        seen.append(f"{name} {value:g}" + (f" ({live:g})" if live is not None else "") + f" {kind}")
        if abs(value - expected) > tolerance:
            ratio = value / expected if expected else float("nan")
            wrong.append(f"{name}: {value:g} BPM (x {ratio:.3f}){cli_at(name)}")
        if kind != "tracking":
            not_tracking.append(f"{name}: {kind}{cli_at(name)}")

    summary = (f"the command line reads {expected:g} BPM ({cli_status}; written {written_bpm:g}); "
               f"Live showed {'; '.join(seen) or 'nothing readable'}")
    if len(seen) < 3:
        return verdict(FAIL, summary + f"; the display was read in only {len(seen)} of {len(shot_pngs)} shots")
    if wrong:
        return verdict(FAIL, summary + f"; more than {tolerance:g} BPM off: " + ", ".join(wrong))
    if not_tracking:
        return verdict(FAIL, summary + "; not \"Tracking\": " + ", ".join(not_tracking))
    return verdict(PASS, summary)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    command, args = argv[1], argv[2:]
    if command == "audio" and len(args) == 3:
        return check_audio(args[0], float(args[1]), float(args[2]))
    if command == "static" and len(args) == 1:
        return check_static(args[0])
    if command == "live" and len(args) >= 2:
        return check_live(args[0], args[1:])
    if command == "pitch" and len(args) >= 2:
        return check_pitch(args[0], args[1:])
    if command == "tempo" and len(args) >= 2:
        return check_tempo(float(args[0]), args[1:])
    if command == "settings" and len(args) == 1:
        return check_settings(args[0])
    if command == "guided" and len(args) == 4:
        return check_guided(*args)
    if command == "lit" and len(args) == 2:
        return check_lit(*args)
    if command == "badge" and len(args) == 3:
        return check_badge(*args)
    if command == "ring" and len(args) == 5:
        return check_ring(*args)
    if command == "beats" and len(args) >= 1:
        return check_beats(args)
    if command == "nochoices" and len(args) >= 1:
        return check_no_choices(args)
    if command == "readout" and len(args) == 2:
        main_bpm, live_bpm = read_readouts(args[1], int(args[0]))
        print(f"{main_bpm if main_bpm is not None else '-'} {live_bpm if live_bpm is not None else '-'}")
        return PASS
    if command == "livetempo" and len(args) >= 4:
        return check_live_tempo(args[0], float(args[1]), float(args[2]), args[3:])
    if command == "clicks" and len(args) == 4:
        return check_clicks(args[0], int(args[1]), float(args[2]), float(args[3]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
