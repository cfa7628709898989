"""Scoring of tempo readings against the corpus of
benchmarks/tempo-material/make_corpus (truth.csv and beats.csv).

A reading is what one program says about one file: a tempo (or None), whether
it is confident, and the beat times it lists (or None when it lists none).
`score` turns the readings of one program into the figures that
`tempo-score` prints and that `run` puts in its tables."""

import csv
import os
import statistics
from collections import namedtuple

Reading = namedtuple("Reading", "bpm confident beats")

TOLERANCE = 0.04
RELATED_FACTORS = (1.0 / 3.0, 0.5, 1.0, 2.0, 3.0)
BEAT_TOLERANCE = 0.07
BEAT_SKIP_SECONDS = 5.0
SAME_TEMPO_BPM = 0.1
SLOW_MAX, FAST_MIN = 145.0, 150.0


def load(corpus):
    """Returns (rows of truth.csv with `bpm` a float or None, {file: [beat seconds]})."""
    with open(os.path.join(corpus, "truth.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    for row in rows:
        row["bpm"] = float(row["bpm"]) if row["bpm"] else None
        row["clear_metre"] = row["clear_metre"] == "1"
    beats = {}
    with open(os.path.join(corpus, "beats.csv"), newline="") as f:
        for row in csv.DictReader(f):
            beats.setdefault(row["file"], []).append(float(row["seconds"]))
    return rows, beats


def parse_tonlark(document):
    """A Reading from one JSON document of `tonlark-analyze --tempo --json`;
    confident when its status is "Tracking" or its confidence is at least 0.5."""
    tempo = document.get("tempo")
    if not tempo or tempo.get("bpm") is None:
        return Reading(None, False, [] if tempo else None)
    confident = tempo.get("status") == "Tracking" or (tempo.get("confidence") or 0.0) >= 0.5
    beats = [b["time"] for b in tempo.get("beats") or []]
    return Reading(tempo["bpm"], confident, beats)


def within(value, truth, tolerance=TOLERANCE):
    return value is not None and value > 0.0 and abs(value - truth) <= tolerance * truth


def accuracy1(value, truth):
    return within(value, truth)


def accuracy2(value, truth):
    return any(within(value, truth * factor) for factor in RELATED_FACTORS)


def beat_f_measure(estimated, truth):
    """F-measure at +-70 ms with one-to-one matching, beats before 5 s left out."""
    estimated = sorted(t for t in estimated if t >= BEAT_SKIP_SECONDS)
    truth = sorted(t for t in truth if t >= BEAT_SKIP_SECONDS)
    if not estimated or not truth:
        return 1.0 if not estimated and not truth else 0.0
    matched, e, r = 0, 0, 0
    while e < len(estimated) and r < len(truth):
        difference = estimated[e] - truth[r]
        if abs(difference) <= BEAT_TOLERANCE:
            matched, e, r = matched + 1, e + 1, r + 1
        elif difference < 0.0:
            e += 1
        else:
            r += 1
    if matched == 0:
        return 0.0
    precision, recall = matched / len(estimated), matched / len(truth)
    return 2.0 * precision * recall / (precision + recall)


def median_phase_offset(estimated, truth):
    """The median of (estimated beat - nearest written beat) after 5 s, in
    seconds: a steady late or early grid shows here."""
    truth = sorted(truth)
    offsets = []
    for t in estimated:
        if t < BEAT_SKIP_SECONDS or not truth:
            continue
        nearest = min(truth, key=lambda b: abs(b - t))
        offsets.append(t - nearest)
    return statistics.median(offsets) if offsets else None


# The sets the figures are given for: name -> which truth rows belong.
SETS = [
    ("grooves", lambda r: r["set"] == "groove"),
    ("grooves <= 145 BPM", lambda r: r["set"] == "groove" and r["bpm"] <= SLOW_MAX),
    ("grooves >= 150 BPM", lambda r: r["set"] == "groove" and r["bpm"] >= FAST_MIN),
    ("loops", lambda r: r["set"] == "loop"),
    ("loops, clear metre, <= 145 BPM", lambda r: r["set"] == "loop" and r["clear_metre"] and r["bpm"] <= SLOW_MAX),
    ("loops <= 145 BPM", lambda r: r["set"] == "loop" and r["bpm"] <= SLOW_MAX),
    ("loops >= 150 BPM", lambda r: r["set"] == "loop" and r["bpm"] >= FAST_MIN),
]


class Score:
    """Every figure for one program's readings."""

    def __init__(self, rows, true_beats, readings):
        self.rows, self.readings = rows, readings
        none = Reading(None, False, None)
        self.sets = {}
        for name, belongs in SETS:
            selected = [r for r in rows if belongs(r)]
            a1 = sum(1 for r in selected if accuracy1(readings.get(r["file"], none).bpm, r["bpm"]))
            a2 = sum(1 for r in selected if accuracy2(readings.get(r["file"], none).bpm, r["bpm"]))
            self.sets[name] = (len(selected), a1, a2)

        tempo_rows = [r for r in rows if r["set"] in ("groove", "loop")]
        self.unrelated = [(r, readings.get(r["file"], none)) for r in tempo_rows
                          if readings.get(r["file"], none).confident
                          and readings.get(r["file"], none).bpm is not None
                          and not accuracy2(readings.get(r["file"], none).bpm, r["bpm"])]
        self.tempo_files = len(tempo_rows)

        beatless = [r for r in rows if r["set"] == "beatless"]
        self.beatless_total = len(beatless)
        self.beatless_confident = [(r, readings.get(r["file"], none)) for r in beatless
                                   if readings.get(r["file"], none).confident
                                   and readings.get(r["file"], none).bpm is not None]

        perturbed = [r for r in rows if r["set"] == "perturbed"]
        self.perturbed_total = len(perturbed)
        self.perturbed_moved = []
        for r in perturbed:
            original = readings.get(r["source"], none).bpm
            copy = readings.get(r["file"], none).bpm
            same = (original is None and copy is None) or (
                original is not None and copy is not None and abs(original - copy) <= SAME_TEMPO_BPM)
            if not same:
                self.perturbed_moved.append((r, original, copy))

        self.beat_rows = []
        for r in rows:
            reading = readings.get(r["file"], none)
            if r["set"] == "groove" and reading.beats is not None and accuracy1(reading.bpm, r["bpm"]):
                truth = true_beats.get(r["file"], [])
                self.beat_rows.append((r, beat_f_measure(reading.beats, truth),
                                       median_phase_offset(reading.beats, truth)))
        self.has_beats = any(reading.beats is not None for reading in readings.values())

    def percent(self, name, which):
        total, a1, a2 = self.sets[name]
        value = a1 if which == 1 else a2
        return 100.0 * value / total if total else 0.0

    def beat_f(self, style=None):
        selected = [f for r, f, _ in self.beat_rows if style is None or r["style"] == style]
        return (statistics.mean(selected), len(selected)) if selected else (None, 0)

    def perturbed_kept_percent(self):
        if not self.perturbed_total:
            return 0.0
        return 100.0 * (self.perturbed_total - len(self.perturbed_moved)) / self.perturbed_total


def format_bpm(value):
    return "-" if value is None else "%.2f" % value


def print_report(score, out, verbose=False):
    w = out.write
    w("| set | files | Accuracy 1 % | Accuracy 2 % |\n|---|---:|---:|---:|\n")
    for name, _ in SETS:
        total, _, _ = score.sets[name]
        w("| %s | %d | %.1f | %.1f |\n" % (name, total, score.percent(name, 1), score.percent(name, 2)))
    w("\n")
    w("Confident readings (status \"Tracking\" or confidence >= 0.5) at a tempo no metrical level explains "
      "(not within 4 %% of 1/3, 1/2, 1, 2, 3 x): %d of %d grooves and loops\n" % (len(score.unrelated),
                                                                                 score.tempo_files))
    for r, reading in score.unrelated:
        w("  %s: truth %.2f, read %s (x %.3f)\n" % (r["file"], r["bpm"], format_bpm(reading.bpm),
                                                    reading.bpm / r["bpm"]))
    w("Beatless files read at a confident tempo: %d of %d\n" % (len(score.beatless_confident),
                                                                 score.beatless_total))
    for r, reading in score.beatless_confident:
        w("  %s: %s\n" % (r["file"], format_bpm(reading.bpm)))
    w("Perturbed files within %.1f BPM of their original's reading: %.1f %% (%d of %d)\n" % (
        SAME_TEMPO_BPM, score.perturbed_kept_percent(), score.perturbed_total - len(score.perturbed_moved),
        score.perturbed_total))
    for r, original, copy in score.perturbed_moved:
        w("  %s (%s): original %s, copy %s\n" % (r["source"], r["perturbation"], format_bpm(original),
                                                 format_bpm(copy)))
    if score.has_beats:
        f, n = score.beat_f()
        w("Beat F-measure (+-70 ms, after the first 5 s) of grooves read at their tempo: %s over %d grooves\n" % (
            "-" if f is None else "%.3f" % f, n))
        styles = list(dict.fromkeys(r["style"] for r, _, _ in score.beat_rows))
        for style in styles:
            sf, sn = score.beat_f(style)
            w("  %s: %.3f (%d)\n" % (style, sf, sn))
    if verbose:
        w("\nEvery file with a tempo (truth, reading, A1, A2, beat F, median beat offset ms):\n")
        beat_of = {r["file"]: (f, off) for r, f, off in score.beat_rows}
        none = Reading(None, False, None)
        for r in score.rows:
            if r["set"] not in ("groove", "loop"):
                continue
            reading = score.readings.get(r["file"], none)
            f, off = beat_of.get(r["file"], (None, None))
            w("  %-70s %7.2f %7s %s %s %s %s%s\n" % (
                r["file"][:70], r["bpm"], format_bpm(reading.bpm), "A1" if accuracy1(reading.bpm, r["bpm"]) else "  ",
                "A2" if accuracy2(reading.bpm, r["bpm"]) else "  ", "" if f is None else "F %.2f" % f,
                "" if off is None else "%+.0f ms" % (1000 * off), " confident" if reading.confident else ""))
