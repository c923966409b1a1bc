#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""The operator's show tools on a real X server, by real keys and clicks, heard through SDL's
disk driver: the Pause key holds a playing sound and takes it up again where it stood; a sound's
context menu turns on its loop and a fade-in, which are heard, kept through "Obnovit hlasitost"
and a restart. Prints "N passed, N failed".

    show_tools_test.py OZVENKA
"""
import array
import math
import os
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as e2e  # noqa: E402  (the program, the checks and what was heard)
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)

RATE = 48000
WINDOW = RATE // 100  # 10 ms
LOOP_BUTTON = (350, 187)  # the second sound's button (key W)


def write_steps(path, steps, freq):
    """A tone of (seconds, level) steps."""
    data = array.array("h")
    n = 0
    for seconds, level in steps:
        for _ in range(int(seconds * RATE)):
            data.append(int(32767 * level * math.sin(2 * math.pi * freq * n / RATE)))
            n += 1
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def windows(samples):
    """The peak of every 10 ms of the capture."""
    return [max((abs(x) for x in samples[i:i + WINDOW]), default=0.0) for i in range(0, len(samples), WINDOW)]


def runs(peaks, test):
    """(start, length) in windows of every run of windows for which `test` holds."""
    out, start = [], None
    for i, p in enumerate(peaks + [None]):
        if p is not None and test(p):
            start = i if start is None else start
        elif start is not None:
            out.append((start, i - start))
            start = None
    return out


def menu(p, *keys):
    """Opens the loop sound's context menu and chooses by keys."""
    x, y = LOOP_BUTTON
    p.xdo("mousemove", str(x), str(y), "click", "3")
    time.sleep(0.6)
    p.key(*keys)
    time.sleep(0.4)
    p.xdo("mousemove", "400", "470")


def play_loop(p, capture, after_s):
    """Plays the loop sound for 3.5 s and stops all; then its fade-in's rise and how long it was
    heard, from its first sound on."""
    p.key("w")
    time.sleep(3.5)
    p.key("space")
    time.sleep(1.5)
    samples = e2e.read_capture(capture)
    start = e2e.first_sound(samples, after_s, threshold=0.003)
    if start is None:
        return None, None, 0.0
    peaks = windows(samples[int(start * RATE):])
    early = max(peaks[0:10], default=0)        # its first 0.1 s
    late = max(peaks[110:150], default=0)      # past the 1 s fade-in
    sounding = runs(peaks, lambda v: v > 0.02)
    return early, late, (sounding[0][1] / 100 if sounding else 0.0)


def main():
    exe = os.path.abspath(sys.argv[1])
    with Stage("ozv-tools-") as stage:
        show = os.path.join(stage.work, "show")
        os.makedirs(show)
        # Loud for 3 s, then quiet: where the quiet starts tells how much was played.
        write_steps(os.path.join(show, "01 Hudba.wav"), [(3.0, 0.5), (3.0, 0.15)], 440)
        write_steps(os.path.join(show, "02 Déšť.wav"), [(1.0, 0.5)], 660)
        settings = os.path.join(stage.work, "Settings.ini")
        capture = os.path.join(stage.work, "run1.raw")

        p = e2e.Program(exe, stage.display, settings, capture, show, cwd=show)
        stage.later(p.stop)
        p.key("q")
        time.sleep(1.0)
        p.key("Pause")
        time.sleep(2.0)
        p.key("Pause")
        time.sleep(3.5)
        p.key("space")
        time.sleep(1.5)
        peaks = windows(e2e.read_capture(capture))
        loud = runs(peaks, lambda v: v > 0.3)
        quiet_from = next((s for s, n in runs(peaks, lambda v: 0.05 < v < 0.2) if n >= 30), None)
        played = sum(n for s, n in loud if quiet_from is None or s < quiet_from) / 100
        gaps = [loud[i + 1][0] - (loud[i][0] + loud[i][1]) for i in range(len(loud) - 1)]
        e2e.check("the Pause key silenced the playing sound", len(loud) >= 2 and max(gaps, default=0) >= 50,
                  f"loud runs {loud}")
        e2e.check("the second press took it up where it stood (3 s heard before its quiet part)",
                  abs(played - 3.0) <= 0.15, f"{played:.2f} s")
        print(f"pause: loud part heard for {played:.2f} s of 3 s, in runs of {[n / 100 for s, n in loud]} s")

        # The context menu: "Smyčka", then "Náběh" of 1 s.
        menu(p, "s")
        menu(p, "n", "Down", "Down", "Return")
        time.sleep(7.0)  # written 5 to 6 s after a change
        stored = e2e.ini_text(settings)
        e2e.check("the loop and the fade-in are stored", "02 Déšť.wav.Loop=1" in stored and
                  "02 Déšť.wav.FadeIn=1000" in stored, stored)
        early, late, heard = play_loop(p, capture, os.path.getsize(capture) / 8 / RATE)
        e2e.check("the loop sound fades in", early is not None and early < 0.15 and late > 0.4,
                  f"first 0.1 s {early}, after 1.1 s {late}")
        e2e.check("and goes on past its 1 s end", heard > 2.5, f"{heard:.2f} s")

        # "Obnovit hlasitost" (asked first: Tab to OK) leaves them.
        p.click(480, 24)
        time.sleep(1.0)
        p.key("Tab", "Return")
        time.sleep(7.0)
        stored = e2e.ini_text(settings)
        e2e.check("the volume reset leaves the loop and the fade-in", "02 Déšť.wav.Loop=1" in stored and
                  "02 Déšť.wav.FadeIn=1000" in stored, stored)
        e2e.check("the program quits cleanly", p.stop() == 0)

        capture = os.path.join(stage.work, "run2.raw")
        p = e2e.Program(exe, stage.display, settings, capture, show, cwd=show)
        stage.later(p.stop)
        early, late, heard = play_loop(p, capture, 0.0)
        e2e.check("after a restart the sound still fades in and loops",
                  early is not None and early < 0.15 and late > 0.4 and heard > 2.5,
                  f"first 0.1 s {early}, after 1.1 s {late}, heard {heard:.2f} s")
        e2e.check("the program quits cleanly again", p.stop() == 0)
    print(f"{e2e.passed} passed, {e2e.failed} failed")
    return 1 if e2e.failed else 0


if __name__ == "__main__":
    sys.exit(main())
