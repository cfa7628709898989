"""What the benchmark scripts share: logging, installing missing Debian
packages, building tonlark-analyze with a generator of test audio, and
writing standard MIDI files for fluidsynth to render."""

import os
import shutil
import struct
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, "build")


def log(message):
    print(message, file=sys.stderr, flush=True)


def ensure_packages(commands, packages):
    """Installs the packages (as root) when any of the commands is missing;
    a command is a name on PATH or an absolute path."""
    def is_present(command):
        return os.path.exists(command) if os.path.isabs(command) else shutil.which(command) is not None

    missing = [c for c in commands if not is_present(c)]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("missing %s: run as root or `apt-get install %s`" % (", ".join(missing), " ".join(packages)))
    log("installing %s ..." % ", ".join(packages))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + packages,
                   check=True, env=env, stdout=subprocess.DEVNULL)


def build_analyzer_and(generator):
    """Configures build/ (Release when new), builds tonlark-analyze and the
    benchmark program `generator`, and returns both paths."""
    log("building tonlark-analyze and %s ..." % generator)
    configure = ["cmake", "-S", ROOT, "-B", BUILD]
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        configure.append("-DCMAKE_BUILD_TYPE=Release")
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "tonlark-analyze", generator],
                   check=True, stdout=subprocess.DEVNULL)
    analyzer = None
    for build_type in ("Release", "RelWithDebInfo", "Debug", "MinSizeRel", ""):
        path = os.path.join(BUILD, "Tonlark_artefacts", build_type, "Standalone", "tonlark-analyze")
        if os.path.exists(path):
            analyzer = path
            break
    generator_path = os.path.join(BUILD, "benchmarks", generator)
    if analyzer is None or not os.path.exists(generator_path):
        sys.exit("the build did not produce tonlark-analyze and " + generator)
    return analyzer, generator_path


def write_midi(path, bpm, notes):
    """notes: (start beat, length in beats, channel, program, key, velocity)."""
    division = 480
    events = [(0, bytes([0xFF, 0x51, 0x03]) + struct.pack(">I", int(round(60e6 / bpm)))[1:])]
    programs = {}
    for _, _, channel, program, _, _ in notes:
        programs[channel] = program
    for channel, program in programs.items():
        events.append((0, bytes([0xC0 | channel, program])))
        events.append((0, bytes([0xB0 | channel, 7, 110])))
    for start, length, channel, _, key, velocity in notes:
        on = max(0, int(round(start * division)))
        off = max(on + 1, int(round((start + length) * division)))
        events.append((on, bytes([0x90 | channel, key, velocity])))
        events.append((off, bytes([0x80 | channel, key, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    track, now = bytearray(), 0
    for tick, data in events:
        delta = tick - now
        now = tick
        buf = [delta & 0x7F]
        delta >>= 7
        while delta:
            buf.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(buf) + data
    track += b"\x00\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
