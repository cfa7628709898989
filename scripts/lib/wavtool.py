#!/usr/bin/env python3
"""Makes and measures the WAV files of a headless run (standard library only).

    wavtool.py generate OUT.wav
        2 s of A 440 Hz with a few harmonics, then 8 s of clicks at 120 BPM,
        stereo, 48 kHz, 16-bit.
    wavtool.py compare INPUT.wav OUTPUT.wav
        Aligns OUTPUT to INPUT and prints the level difference (dB) and the
        lowest per-channel correlation as "key=value" lines.
    wavtool.py info FILE.wav
        Prints length, channels, rate and RMS level.
"""

import array
import math
import operator
import struct
import sys

SAMPLE_RATE = 48000
TONE_SECONDS = 2.0
CLICK_SECONDS = 8.0
CLICK_BPM = 120.0


# --- reading -------------------------------------------------------------------

def read_wav(path):
    """Returns (sample rate, list of channels as float arrays) for PCM 16/24/32
    and IEEE float WAV files, including the extensible header."""
    with open(path, "rb") as f:
        data = f.read()

    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF/WAVE file")

    fmt = None
    payload = None
    pos = 12

    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]

        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            payload = body

        pos += 8 + size + (size & 1)

    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")

    tag, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]

    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack_from("<H", fmt, 24)[0]

    frame_bytes = channels * bits // 8
    if channels < 1 or frame_bytes < 1:
        raise ValueError(f"{path}: bad format")

    payload = payload[:len(payload) - len(payload) % frame_bytes]
    interleaved = decode_samples(payload, tag, bits, path)
    return rate, [interleaved[c::channels] for c in range(channels)]


def decode_samples(payload, tag, bits, path):
    if tag == 3 and bits == 32:
        samples = array.array("f")
        samples.frombytes(payload)
        return samples

    if tag == 1 and bits == 16:
        samples = array.array("h")
        samples.frombytes(payload)
        return array.array("d", (s / 32768.0 for s in samples))

    if tag == 1 and bits == 32:
        samples = array.array("i")
        samples.frombytes(payload)
        return array.array("d", (s / 2147483648.0 for s in samples))

    if tag == 1 and bits == 24:
        values = array.array("d")
        for i in range(0, len(payload), 3):
            v = payload[i] | (payload[i + 1] << 8) | (payload[i + 2] << 16)
            values.append((v - (1 << 24) if v & 0x800000 else v) / 8388608.0)
        return values

    raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")


# --- generating ------------------------------------------------------------------

def generate_signal():
    """A tuner test note followed by a metronome-like click pattern.

    The note is A4 with its second to fourth harmonics, at a level a real
    instrument would give. The clicks are short decaying 1.5 kHz bursts on
    every beat at 120 BPM, accented on the first beat of each bar, so an
    onset detector has clear transients with silence between them."""
    samples = []
    tone_length = int(TONE_SECONDS * SAMPLE_RATE)
    fade = int(0.005 * SAMPLE_RATE)
    partials = [(1, 0.30), (2, 0.12), (3, 0.06), (4, 0.03)]

    for n in range(tone_length):
        t = n / SAMPLE_RATE
        value = sum(a * math.sin(2.0 * math.pi * 440.0 * k * t) for k, a in partials)
        gain = min(1.0, (tone_length - n) / fade)  # no click at the end of the note
        samples.append(value * gain)

    click_length = int(CLICK_SECONDS * SAMPLE_RATE)
    beat = int(round(60.0 / CLICK_BPM * SAMPLE_RATE))
    burst = int(0.03 * SAMPLE_RATE)

    for n in range(click_length):
        position = n % beat
        value = 0.0
        if position < burst:
            accent = 0.8 if (n // beat) % 4 == 0 else 0.55
            t = position / SAMPLE_RATE
            value = accent * math.exp(-t / 0.006) * math.sin(2.0 * math.pi * 1500.0 * t)
        samples.append(value)

    return samples


def write_stereo_wav16(path, samples):
    frames = array.array("h")
    for s in samples:
        v = max(-32767, min(32767, int(round(s * 32767.0))))
        frames.append(v)
        frames.append(v)

    if sys.byteorder != "little":
        frames.byteswap()

    payload = frames.tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI",
                         b"RIFF", 36 + len(payload), b"WAVE",
                         b"fmt ", 16, 1, 2, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 16,
                         b"data", len(payload))
    with open(path, "wb") as f:
        f.write(header)
        f.write(payload)


# --- measuring -------------------------------------------------------------------

def rms(values):
    if not values:
        return 0.0
    return math.sqrt(sum(map(operator.mul, values, values)) / len(values))


def to_db(value):
    return 20.0 * math.log10(value) if value > 0.0 else -math.inf


def first_onset(channel, threshold):
    for i, v in enumerate(channel):
        if abs(v) > threshold:
            return i
    return -1


def correlation(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    a, b = a[:n], b[:n]
    mean_a, mean_b = sum(a) / n, sum(b) / n
    sab = sum(map(operator.mul, a, b)) - n * mean_a * mean_b
    saa = sum(map(operator.mul, a, a)) - n * mean_a * mean_a
    sbb = sum(map(operator.mul, b, b)) - n * mean_b * mean_b
    if saa <= 0.0 or sbb <= 0.0:
        return 0.0
    return sab / math.sqrt(saa * sbb)


def envelope(channel, hop):
    return [sum(map(abs, channel[i:i + hop])) for i in range(0, len(channel) - hop + 1, hop)]


def best_lag(reference, other, candidates, start, length):
    best, best_score = None, -2.0
    for lag in candidates:
        if start + lag < 0 or start + lag + length > len(other):
            continue
        score = correlation(reference[start:start + length], other[start + lag:start + lag + length])
        if score > best_score:
            best, best_score = lag, score
    return best


def find_lag(reference, other, max_seconds=3.0, rate=SAMPLE_RATE):
    """Samples by which `other` is late against `reference` (negative: early).

    A steady tone repeats every period, so the raw signals cannot be aligned
    by their start alone. The amplitude envelopes are aligned first (10 ms,
    then 1 ms steps) and the samples last, around the loudest transient."""
    coarse_hop, fine_hop = rate // 100, rate // 1000
    max_frames = int(max_seconds * rate) // coarse_hop

    coarse_ref = envelope(reference, coarse_hop)
    coarse_other = envelope(other, coarse_hop)
    lag = best_lag(coarse_ref, coarse_other, range(-max_frames, max_frames + 1), 0, len(coarse_ref) - max_frames)
    if lag is None:
        return None

    # The finer steps look at the loudest transient only: a steady tone
    # dominates a whole-signal envelope and blurs it.
    magnitudes = list(map(abs, reference))
    peak = magnitudes.index(max(magnitudes))
    fine_ref = envelope(reference, fine_hop)
    fine_other = envelope(other, fine_hop)
    step = coarse_hop // fine_hop
    fine_start = max(0, peak // fine_hop - 100)
    lag = best_lag(fine_ref, fine_other, range(lag * step - 2 * step, lag * step + 2 * step + 1), fine_start, 300)
    if lag is None:
        return None

    start = max(0, peak - rate // 20)
    lag *= fine_hop
    return best_lag(reference, other, range(lag - 2 * fine_hop, lag + 2 * fine_hop + 1), start, rate // 10)


def compare(input_path, output_path):
    in_rate, inputs = read_wav(input_path)
    out_rate, outputs = read_wav(output_path)
    channels = min(len(inputs), len(outputs))

    print(f"input_rms_db={to_db(rms(inputs[0])):.3f}")
    print(f"output_rms_db={to_db(rms(outputs[0])):.3f}")

    if in_rate != out_rate:
        print(f"error=sample rates differ ({in_rate} and {out_rate})")
        return 1

    if not any(max(map(abs, channel)) > 0.0 for channel in outputs):
        print("error=the output is silent")
        return 1

    lag = find_lag(inputs[0], outputs[0], rate=in_rate)
    if lag is None:
        print("error=no signal to align (silent input or output)")
        return 1

    # The signal part of the input, from shortly before its first sound to
    # its last, against the same stretch of the output.
    peak = max(map(abs, inputs[0]))
    if peak <= 0.0:
        print("error=the input is silent")
        return 1
    begin = max(0, first_onset(inputs[0], 0.01 * peak) - in_rate // 100, -lag)
    end = len(inputs[0])
    while end > begin and abs(inputs[0][end - 1]) < 0.01 * peak:
        end -= 1
    end = min(len(inputs[0]), end + in_rate // 100, len(outputs[0]) - lag)

    if end - begin < in_rate:
        print(f"error=less than a second of overlap (lag {lag})")
        return 1

    worst_level = 0.0
    worst_correlation = 1.0

    for c in range(channels):
        a = inputs[c][begin:end]
        b = outputs[c][begin + lag:end + lag]
        level = to_db(rms(b)) - to_db(rms(a))
        corr = correlation(a, b)
        print(f"channel_{c + 1}=level {level:+.4f} dB, correlation {corr:.6f}{first_difference(a, b, begin, in_rate)}")
        if math.isnan(level) or not abs(level) <= abs(worst_level):
            worst_level = level
        worst_correlation = min(worst_correlation, corr)

    print(f"lag_samples={lag}")
    print(f"compared_seconds={(end - begin) / in_rate:.3f}")
    print(f"level_difference_db={worst_level:.4f}")
    print(f"correlation={worst_correlation:.6f}")
    return 0


def first_difference(a, b, offset, rate):
    """Where the output first departs from the input, for the diagnosis."""
    for i, (x, y) in enumerate(zip(a, b)):
        if abs(x - y) > 1.0e-3:
            return f", first differs at {(offset + i) / rate:.3f} s of the input"
    return ""


def info(path):
    rate, channels = read_wav(path)
    print(f"rate={rate}")
    print(f"channels={len(channels)}")
    print(f"seconds={len(channels[0]) / rate:.3f}")
    print(f"rms_db={to_db(rms(channels[0])):.3f}")
    print(f"peak={max(max(map(abs, channel), default=0.0) for channel in channels):.9f}")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "generate":
        write_stereo_wav16(argv[2], generate_signal())
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "info":
        return info(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
