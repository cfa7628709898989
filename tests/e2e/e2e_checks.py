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

OCR text is matched loosely: the layout of the window will change, and
OCR reads dashes, spacing and small text in more than one way."""

import math
import re
import subprocess
import sys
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


def check_live(before_path, after_paths):
    before = read(before_path)
    if LIVE_STATUS.search(before):
        return verdict(FAIL, f"the window showed a live status before Live was clicked: {one_line(before)!r}")

    for path in after_paths:
        match = LIVE_STATUS.search(read(path))
        if match:
            return verdict(PASS, f"after the Live click the window shows '{match.group(0)}'")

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
    image = png[:-len(".png")] + "-slots.pgm"
    subprocess.run(["convert", png, "-colorspace", "Gray", "-resize", "300%", "-negate", "-depth", "8", image],
                   capture_output=True)
    tsv = subprocess.run(["tesseract", image, "-", "--psm", "11", "tsv"], capture_output=True, text=True).stdout
    tops = [int(cells[7]) // OCR_SCALE for cells in (row.split("\t") for row in tsv.splitlines()[1:])
            if len(cells) >= 12 and re.fullmatch(r"[A-G]", cells[11].strip()) and int(cells[9]) < 60]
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


def check_lit(png, word):
    """A toggled-on button draws its label in the accent green, an off one in
    white: the label's box, found by OCR, holds clearly green pixels."""
    image = png[:-len(".png")] + "-lit.pgm"
    subprocess.run(["convert", png, "-colorspace", "Gray", "-resize", "300%", "-negate", "-depth", "8", image],
                   capture_output=True)
    tsv = subprocess.run(["tesseract", image, "-", "--psm", "11", "tsv"], capture_output=True, text=True).stdout
    for cells in (row.split("\t") for row in tsv.splitlines()[1:]):
        if len(cells) < 12 or cells[11].strip().lower() != word.lower():
            continue
        left, top, width, height = (int(cells[i]) // OCR_SCALE for i in (6, 7, 8, 9))
        out = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "txt:-"],
                             capture_output=True, text=True).stdout
        green = 0
        for r, g, b in re.findall(r"\((\d+),(\d+),(\d+)", out):
            if int(g) > 120 and int(g) - int(r) > 50:
                green += 1
        if green >= 3:
            return verdict(PASS, f"'{word}' is drawn lit ({green} green pixels)")
        return verdict(FAIL, f"'{word}' is not drawn lit ({green} green pixels)")
    return verdict(FAIL, f"no '{word}' in {png}")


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
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
