#!/usr/bin/env python3
"""The files of a headless DAW session, for the Ardour end-to-end test
(standard library only).

    ardour_session.py takes SESSION_DIR INPUT.wav LEAD_IN_SECONDS
        Writes the test input into the session's recorded takes (the mono
        files of the left and right channel), as long as they are, and a
        stereo copy of it to INPUT.wav: after a lead-in of silence, a tone in
        the left channel and drums in the right, then a quarter of a second
        of silence (the host fades a region's last samples out).
    ardour_session.py compare INPUT.wav EXPORT.wav LEAD_IN_SECONDS
        Exits 0 when the export holds the input sample for sample after the
        lead-in (the host renders the first samples of a region as silence).
    ardour_session.py state SESSION_DIR
        Prints the plug-in's own state element (one line of XML) as the saved
        session holds it: inside the VST3 chunk of the session file, or in the
        LV2 state file it names.
    ardour_session.py gui SESSION_DIR
        Readies a session made on the Dummy backend for the host's GUI on a
        JACK server: no hints of the Dummy's devices, and the plug-in's window
        open (the host reopens it with the session).
    ardour_session.py set SESSION_DIR NAME=VALUE...
        Changes attributes of that element in place, as a user's earlier
        session could have stored them. A value must keep its length, so the
        host's own framing (sizes, offsets) stays valid.
"""

import array
import base64
import glob
import math
import os
import random
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
import wavtool  # noqa: E402

STATE_MAGIC = 0x21324356  # JUCE's binary XML: magic, length, UTF-8 text
STATE_TAG = b"<TonlarkState"


# --- signals -------------------------------------------------------------------

def tone(n, rate):
    return [0.4 * math.sin(2.0 * math.pi * 440.0 * i / rate) for i in range(n)]


def drums(n, rate, bpm=120.0):
    """Kick on every beat, snare on two and four, hats on the eighths."""
    out = [0.0] * n
    beat = int(rate * 60.0 / bpm)
    noise = random.Random(3)

    for start in range(0, n, beat // 2):
        index = start // (beat // 2)
        length = min(n - start, int(0.12 * rate))

        for i in range(length):
            t = i / rate
            if index % 2 == 0:  # on the beat: kick, and snare on two and four
                sample = 0.6 * math.sin(2.0 * math.pi * (55.0 + 60.0 * math.exp(-t * 40.0)) * t) * math.exp(-t * 18.0)
                if index % 4 == 2:
                    sample += 0.3 * noise.uniform(-1.0, 1.0) * math.exp(-t * 30.0)
            else:
                sample = 0.15 * noise.uniform(-1.0, 1.0) * math.exp(-t * 90.0)
            out[start + i] += sample

    return out


def write_float_wav(path, channels, rate):
    frames = len(channels[0])
    interleaved = array.array("f", bytes(4 * frames * len(channels)))

    for index, channel in enumerate(channels):
        interleaved[index::len(channels)] = array.array("f", channel)

    data = interleaved.tobytes() if sys.byteorder == "little" else _swapped(interleaved)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, len(channels), rate,
                         rate * 4 * len(channels), 4 * len(channels), 32, b"data", len(data))

    with open(path, "wb") as f:
        f.write(header)
        f.write(data)


def _swapped(values):
    copy = array.array("f", values)
    copy.byteswap()
    return copy.tobytes()


def fit_float32(values):
    """The values as the float WAV will hold them."""
    return array.array("f", values).tolist()


def takes(session_dir, input_path, lead_in):
    left = glob.glob(os.path.join(session_dir, "interchange", "*", "audiofiles", "*%L.wav"))
    right = glob.glob(os.path.join(session_dir, "interchange", "*", "audiofiles", "*%R.wav"))

    if len(left) != 1 or len(right) != 1:
        print(f"expected one recorded take per channel, found {left} and {right}")
        return 1

    rate, recorded = wavtool.read_wav(left[0])
    frames = len(recorded[0])
    start = int(lead_in * rate)
    tail = rate // 4
    length = frames - start - tail
    channels = [fit_float32([0.0] * start + tone(length, rate) + [0.0] * tail),
                fit_float32([0.0] * start + drums(length, rate) + [0.0] * tail)]

    write_float_wav(left[0], [channels[0]], rate)
    write_float_wav(right[0], [channels[1]], rate)
    write_float_wav(input_path, channels, rate)
    print(f"takes: {frames} frames at {rate} Hz")
    return 0


def compare(input_path, export_path, lead_in):
    in_rate, expected = wavtool.read_wav(input_path)
    out_rate, exported = wavtool.read_wav(export_path)

    if in_rate != out_rate or len(exported) != len(expected):
        print(f"export: {len(exported)} channels at {out_rate} Hz, input: {len(expected)} at {in_rate} Hz")
        return 1

    start = int(lead_in * in_rate)
    end = len(expected[0])

    if len(exported[0]) < end:
        print(f"export is {len(exported[0])} frames, the input {end}")
        return 1

    failed = False

    for ch, (want, got) in enumerate(zip(expected, exported)):
        differing = [i for i in range(start, end) if want[i] != got[i]]
        level = wavtool.rms(got[start:end])

        if differing:
            i = differing[0]
            print(f"channel {ch}: {len(differing)} samples differ, the first at {i}: {got[i]!r} for {want[i]!r}")
            failed = True
        elif level < 0.01:
            print(f"channel {ch}: silent")
            failed = True
        else:
            print(f"channel {ch}: {end - start} samples equal the input (RMS {level:.3f})")

    return 1 if failed else 0


# --- the plug-in's state in the session ----------------------------------------

def session_file(session_dir):
    files = [f for f in glob.glob(os.path.join(session_dir, "*.ardour"))]
    if len(files) != 1:
        raise RuntimeError(f"expected one session file in {session_dir}, found {files}")
    return files[0]


def juce_base64_decode(token):
    """JUCE's MemoryBlock text form: "<size>." then 6 bits a character, least
    significant first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size_text, _, chars = token.partition(".")
    size = int(size_text)
    value = 0

    for i, c in enumerate(chars):
        value |= table.index(c) << (6 * i)

    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_base64_encode(data):
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(table[(value >> (6 * i)) & 63] for i in range(count))


class StoredState:
    """Where the session keeps the plug-in's state, read and written back."""

    def __init__(self, session_dir):
        self.session_path = session_file(session_dir)

        with open(self.session_path, encoding="utf-8") as f:
            self.session_text = f.read()

        vst3 = re.search(r"<vst3\b[^>]*>.*?<chunk>([^<]*)</chunk>", self.session_text, re.S)
        lv2 = re.search(r'<lv2\b[^>]*state-dir="([^"]+)"', self.session_text)

        if vst3:
            self.kind = "vst3"
            self.span = vst3.span(1)
            self.blob = base64.b64decode(vst3.group(1))
        elif lv2:
            self.kind = "lv2"
            processor = re.findall(r'<Processor id="(\d+)"[^>]*type="lv2"', self.session_text)
            self.state_path = os.path.join(session_dir, "plugins", processor[-1], lv2.group(1), "state.ttl")

            with open(self.state_path, encoding="utf-8") as f:
                self.ttl = f.read()

            token = re.search(r':StateString> "([^"]+)"', self.ttl)
            self.span = token.span(1)
            self.blob = juce_base64_decode(token.group(1))
        else:
            raise RuntimeError(f"no VST3 or LV2 plug-in state in {self.session_path}")

    def element_span(self):
        magic = self.blob.find(struct.pack("<I", STATE_MAGIC))
        start = self.blob.find(STATE_TAG, magic + 8) if magic >= 0 else -1
        if start < 0:
            raise RuntimeError("no TonlarkState element in the plug-in's state")
        end = self.blob.index(b"/>", start) + 2
        return start, end

    def element(self):
        start, end = self.element_span()
        return self.blob[start:end].decode("utf-8")

    def set(self, name, value):
        start, end = self.element_span()
        element = self.blob[start:end]
        pattern = re.compile(rb'\b' + re.escape(name.encode()) + rb'="([^"]*)"')
        found = pattern.search(element)

        if not found:
            raise RuntimeError(f"no attribute {name} in {element!r}")
        if len(found.group(1)) != len(value):
            raise RuntimeError(f"{name}: {value} is not as long as {found.group(1)!r}")

        changed = element[:found.start(1)] + value.encode() + element[found.end(1):]
        self.blob = self.blob[:start] + changed + self.blob[end:]

    def save(self):
        if self.kind == "vst3":
            text = base64.b64encode(self.blob).decode("ascii")
            self.session_text = self.session_text[:self.span[0]] + text + self.session_text[self.span[1]:]
            with open(self.session_path, "w", encoding="utf-8") as f:
                f.write(self.session_text)
        else:
            self.ttl = self.ttl[:self.span[0]] + juce_base64_encode(self.blob) + self.ttl[self.span[1]:]
            with open(self.state_path, "w", encoding="utf-8") as f:
                f.write(self.ttl)


def ready_for_gui(session_dir):
    path = session_file(session_dir)

    with open(path, encoding="utf-8") as f:
        text = f.read()

    # Without hints of the Dummy's devices the host does not stop to warn
    # that they changed.
    text = re.sub(r'\s*<EngineHints [^>]*/>', '', text)

    # The window of a plug-in is named after its track and its processor.
    for route in re.finditer(r'<Route [^>]*\bid="(\d+)".*?</Route>', text, re.S):
        processor = re.search(r'<Processor id="(\d+)" name="Tonlark"', route.group(0))
        if processor:
            window = (f'<Window name="P-{route.group(1)}-{processor.group(1)}" visible="1" '
                      'x-off="0" y-off="0" x-size="-1" y-size="-1" custom-ui="1"/>')
            break
    else:
        raise RuntimeError(f"no track with Tonlark in {path}")

    ui = f"<Extra>\n    <UI>\n      {window}\n    </UI>\n  </Extra>\n"
    text = text.replace("</Session>", "  " + ui + "</Session>") if "<Extra>" not in text else \
        text.replace("<Extra>", f"<Extra>\n    <UI>\n      {window}\n    </UI>", 1)

    with open(path, "w", encoding="utf-8") as f:
        f.write(text)

    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "gui":
        return ready_for_gui(argv[2])
    if len(argv) == 5 and argv[1] == "takes":
        return takes(argv[2], argv[3], float(argv[4]))
    if len(argv) == 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], float(argv[4]))
    if len(argv) == 3 and argv[1] == "state":
        print(StoredState(argv[2]).element())
        return 0
    if len(argv) >= 4 and argv[1] == "set":
        state = StoredState(argv[2])
        for assignment in argv[3:]:
            name, _, value = assignment.partition("=")
            state.set(name, value)
        state.save()
        print(state.element())
        return 0

    print(__doc__)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, RuntimeError, ValueError) as error:
        print(f"error: {error}")
        sys.exit(1)
