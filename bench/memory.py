#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""The resident size of the real program once a show is loaded (its board ready and its sound
files read into memory, where the build does that), for each binary given, in the same run:

    bench/memory.py MAKE_DEMO_SHOW OZVENKA [OZVENKA_BEFORE ...]

Shows: the demo show; 45 sounds of 3 to 5 minutes (44.1 kHz stereo WAV, 1.9 GB); 300 effects
of 5 s. The size is read once it has stopped growing for 3 s (at most 120 s after the start).
"""
import argparse
import os
import re
import subprocess
import sys
import time
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import harness as e2e  # noqa: E402
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)


def write_wav(path, seconds, rate=44100):
    """A stereo file of a repeated one-second noise block (quick to write at any length)."""
    block = os.urandom(rate * 4)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        whole, rest = divmod(int(seconds * rate), rate)
        for _ in range(whole):
            w.writeframesraw(block)
        w.writeframes(block[: rest * 4])


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s*(\d+)", f.read(), re.M).group(1)) / 1024


def settled_rss(exe, display, show, work):
    p = e2e.Program(exe, display, os.path.join(work, "s.ini"), os.path.join(work, "c.raw"), show)
    try:
        began, last, steady = time.monotonic(), 0.0, time.monotonic()
        while time.monotonic() - began < 120:
            now = rss_mb(p.proc.pid)
            if abs(now - last) > 1:
                last, steady = now, time.monotonic()
            elif time.monotonic() - steady > 3:
                break
            time.sleep(0.5)
        return last, time.monotonic() - began
    finally:
        p.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("make_demo_show")
    ap.add_argument("binaries", nargs="+")
    args = ap.parse_args()
    with Stage("ozv-memory-", first_display=150) as stage:
        work, display = stage.work, stage.display
        shows = {}
        shows["demo"] = os.path.join(work, "demo")
        subprocess.run([args.make_demo_show, shows["demo"]], check=True, capture_output=True)
        shows["45 x 3-5 min"] = os.path.join(work, "music")
        for i in range(45):
            group = os.path.join(shows["45 x 3-5 min"], f"{i // 9 + 1} Akt")
            os.makedirs(group, exist_ok=True)
            write_wav(os.path.join(group, f"{i % 9 + 1:02d} Hudba.wav"), 180 + (i * 7) % 120)
        shows["300 x 5 s"] = os.path.join(work, "effects")
        for i in range(300):
            group = os.path.join(shows["300 x 5 s"], f"{i // 30 + 1:02d} Scéna")
            os.makedirs(group, exist_ok=True)
            write_wav(os.path.join(group, f"{i % 30 + 1:02d} Efekt.wav"), 5)
        print(f"{'show':<14}" + "".join(f"{os.path.basename(os.path.dirname(os.path.dirname(b))) or b:>22}"
                                        for b in args.binaries))
        for name, show in shows.items():
            row = f"{name:<14}"
            for exe in args.binaries:
                rss, took = settled_rss(os.path.abspath(exe), display, show, work)
                row += f"{rss:>12.0f} MB ({took:4.0f} s)"
            print(row, flush=True)

if __name__ == "__main__":
    main()
