#!/usr/bin/python3
"""Renders a played drum groove from Debian's sampled kits (hydrogen-drumkits)
for the end-to-end tests, with the tempo corpus's own renderer, so the
application hears the same kind of recording the benchmarks measure.

    make_groove.py OUT.wav STYLE BPM KIT SECONDS SEED [SWING]

STYLE is one of the corpus's styles (rock, funk, shuffle, ...), KIT a kit's
folder name. SWING (0.5 = straight) fixes the swing of the off-beat
sixteenths; without it the style's own range is drawn from. The same
arguments give the same file. Writes 48 kHz stereo 16-bit, peaking at -3 dB.
"""

import importlib.machinery
import importlib.util
import os
import random
import sys
import tempfile

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS_SCRIPT = os.path.join(HERE, "..", "..", "benchmarks", "tempo-material", "make_corpus")


def load_corpus_module():
    loader = importlib.machinery.SourceFileLoader("make_corpus", CORPUS_SCRIPT)
    spec = importlib.util.spec_from_loader("make_corpus", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main(argv):
    if len(argv) not in (7, 8):
        sys.stderr.write(__doc__)
        return 2
    out, style, bpm, kit_name, seconds, seed = argv[1], argv[2], float(argv[3]), argv[4], float(argv[5]), int(argv[6])
    swing = float(argv[7]) if len(argv) == 8 else None
    corpus = load_corpus_module()
    if style not in corpus.STYLES:
        sys.stderr.write("no style %r; there are %s\n" % (style, ", ".join(corpus.STYLES)))
        return 2
    corpus.SECONDS = seconds  # the renderer plays as many bars as fill this
    with tempfile.TemporaryDirectory(prefix="groove-") as workdir:
        mix, _, total = corpus.render_groove(random.Random(seed), style, bpm, kit_name, workdir,
                                             with_bass=False, with_pad=False, swing=swing)
    mix = corpus.normalise(mix[:total], -3.0)
    # To the JACK server's rate, so that what is played and what the command
    # line reads are the same samples.
    n = int(round(len(mix) * 48000 / corpus.RATE))
    x = np.arange(n) * (corpus.RATE / 48000)
    resampled = np.stack([np.interp(x, np.arange(len(mix)), mix[:, c]) for c in range(2)], axis=1)
    sf.write(out, np.clip(resampled, -1.0, 1.0), 48000, subtype="PCM_16")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
