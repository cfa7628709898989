#!/usr/bin/env python3
"""Checks on what Tonlark sends on: the MIDI clock as jack_midi_dump -a
printed it (one "FRAME: HEX BYTES" line per message), and the JACK transport
as jack_transport_probe printed it. Each command prints one line starting
with PASS or FAIL and the figures it judged.

  clock_checks.py clock DUMP RATE END_GAP WINDOW BPM TOLERANCE JITTER_MS
      the clocks of the WINDOW seconds that end END_GAP seconds before the
      dump's last message: their tempo (24 to the beat) within TOLERANCE BPM
      of BPM, every interval within JITTER_MS of their mean, and Start (or
      song position and Continue) before the first clock
  clock_checks.py joined DUMP RATE END_GAP WINDOW BPM TOLERANCE JITTER_MS
      the same for a dump connected to a clock already running (its port
      appeared with the clock): nothing but clocks
  clock_checks.py silent DUMP
      no message at all
  clock_checks.py transport PROBE BPM TOLERANCE
      rolling, bar/beat/tick given, the tempo within TOLERANCE of BPM, 4/4,
      and the position moving on from line to line
  clock_checks.py nomaster PROBE
      no bar/beat/tick position on any line (nobody is timebase master)
"""
import sys

CLOCKS_PER_BEAT = 24


def read_dump(path):
    messages = []
    with open(path, errors="replace") as f:
        for line in f:
            frame, sep, rest = line.partition(":")
            if not sep:
                continue
            try:
                messages.append((int(frame.strip()), rest.split()))
            except ValueError:
                continue
    return messages


def check_clock(path, rate, end_gap, window, bpm, tolerance, jitter_ms, joined=False):
    messages = read_dump(path)
    clocks = [f for f, data in messages if data == ["f8"]]
    if len(clocks) < 2 * CLOCKS_PER_BEAT:
        return False, f"only {len(clocks)} clocks"
    first_clock = next(i for i, (_, data) in enumerate(messages) if data == ["f8"])
    opening = [" ".join(data) for _, data in messages[:first_clock]]
    started = "fa" in opening or "fb" in opening
    if joined:
        others = {" ".join(data) for _, data in messages if data != ["f8"]}
        started = not others
        opening = sorted(others) or ["clocks alone"]
    end = messages[-1][0] - end_gap * rate
    chosen = [f for f in clocks if end - window * rate <= f <= end]
    if len(chosen) < CLOCKS_PER_BEAT:
        return False, f"{len(chosen)} clocks in the window"
    span = (chosen[-1] - chosen[0]) / rate
    measured = (len(chosen) - 1) / span * 60.0 / CLOCKS_PER_BEAT
    intervals = [(b - a) / rate * 1000.0 for a, b in zip(chosen, chosen[1:])]
    mean = sum(intervals) / len(intervals)
    worst = max(abs(i - mean) for i in intervals)
    ok = abs(measured - bpm) <= tolerance and worst <= jitter_ms and started
    return ok, (f"{len(chosen)} clocks over {span:.2f} s at {measured:.3f} BPM (expected {bpm} +- {tolerance}), "
                f"intervals {mean:.3f} ms +- {worst:.3f} ms (at most {jitter_ms}), "
                f"opened with {' '.join(opening) or 'nothing'}")


def read_probe(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def check_transport(path, bpm, tolerance):
    lines = read_probe(path)
    given = [l for l in lines if len(l) >= 8 and l[1] == "bbt"]
    if not given or len(given) != len(lines):
        return False, f"{len(given)} of {len(lines)} readings give a position"
    rolling = all(l[0] == "rolling" for l in given)
    tempi = [float(l[5]) for l in given]
    metre = {(l[6], l[7]) for l in given}
    positions = [(int(l[2]) - 1) * 4 + int(l[3]) - 1 + int(l[4]) / 1920.0 for l in given]
    moving = all(b > a for a, b in zip(positions, positions[1:]))
    ok = rolling and moving and metre == {("4.0", "4.0")} and all(abs(t - bpm) <= tolerance for t in tempi)
    return ok, (f"{len(given)} readings, rolling {rolling}, tempo {min(tempi):.3f}..{max(tempi):.3f} "
                f"(expected {bpm} +- {tolerance}), metre {sorted(metre)}, position moving on {moving}, "
                f"last bar {given[-1][2]} beat {given[-1][3]}")


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "clock" and len(argv) == 9:
        ok, what = check_clock(argv[2], *map(float, argv[3:9]))
    elif command == "joined" and len(argv) == 9:
        ok, what = check_clock(argv[2], *map(float, argv[3:9]), joined=True)
    elif command == "silent" and len(argv) == 3:
        messages = read_dump(argv[2])
        ok, what = not messages, f"{len(messages)} messages"
    elif command == "transport" and len(argv) == 5:
        ok, what = check_transport(argv[2], float(argv[3]), float(argv[4]))
    elif command == "nomaster" and len(argv) == 3:
        lines = read_probe(argv[2])
        given = [l for l in lines if len(l) > 1 and l[1] == "bbt"]
        ok, what = bool(lines) and not given, f"{len(given)} of {len(lines)} readings give a position"
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print(("PASS: " if ok else "FAIL: ") + what)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
