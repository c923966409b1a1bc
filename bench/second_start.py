#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""The first and the second opening of a show of many phone photos, and its cue sheet, for each
binary given (a build from before a change is the baseline, measured in the same run):

    bench/second_start.py OZVENKA [OZVENKA_BEFORE ...] [--pictures 300]

The show: `--pictures` 12-megapixel JPEG photos (4000 x 3000) in groups of 30, and one sound.
Each binary starts with an empty thumbnail cache of its own (XDG_CACHE_HOME). "Ready" is when
the program's CPU time stops growing (no 20 ms of it in a second), counted from its start;
the program's own "Připraveno" line is shown beside it where it prints one.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import harness as e2e  # noqa: E402
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)


def cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_show(exe, display, show, work, cache):
    errors = os.path.join(work, "err.txt")
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
               XDG_CACHE_HOME=cache)
    began = time.monotonic()
    with open(errors, "w") as err:
        proc = subprocess.Popen([exe, "-settings", os.path.join(work, "s.ini"), show], env=env,
                                stdout=subprocess.DEVNULL, stderr=err)
    last_cpu, last_growth = 0.0, time.monotonic()
    while time.monotonic() - last_growth < 1.0 and time.monotonic() - began < 180:
        time.sleep(0.05)
        now = cpu(proc.pid)
        if now - last_cpu > 0.02:
            last_cpu, last_growth = now, time.monotonic()
    ready = last_growth - began
    proc.terminate()
    proc.wait(timeout=20)
    with open(errors, encoding="utf-8", errors="replace") as f:
        said = re.findall(r"Připraveno \d+/\d+ za [\d.]+ s", f.read())
    return ready, (said[-1] if said else "-")


def cue_sheet(exe, show, cache):
    began = time.monotonic()
    subprocess.run([exe, "--cue-sheet", show], env=dict(os.environ, XDG_CACHE_HOME=cache,
                                                          QT_QPA_PLATFORM="offscreen"),
                   capture_output=True, check=True)
    return time.monotonic() - began


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--pictures", type=int, default=300)
    args = ap.parse_args()
    with Stage("ozv-second-start-", first_display=150) as stage:
        work, display = stage.work, stage.display
        show = os.path.join(work, "show")
        os.makedirs(show)
        photo = os.path.join(work, "photo.jpg")
        subprocess.run(["convert", "-size", "4000x3000", "gradient:#306090-#c08040", "-attenuate", "0.4",
                        "+noise", "Gaussian", "-quality", "90", photo], check=True)
        for i in range(args.pictures):
            group = os.path.join(show, f"{i // 30 + 1:02d} Scéna")
            os.makedirs(group, exist_ok=True)
            shutil.copy(photo, os.path.join(group, f"{i % 30 + 1:02d} Foto.jpg"))
        e2e.write_tone(os.path.join(show, "01 Zvuk.wav"), 2, 440)
        print(f"{args.pictures} photos of 12 MP; seconds")
        print(f"{'binary':<34}{'1st opening':>38}{'2nd opening':>38}{'cue sheet 1st':>15}{'2nd':>8}")
        for n, exe in enumerate(args.binaries):
            exe = os.path.abspath(exe)
            cache = os.path.join(work, f"cache{n}")
            first = open_show(exe, display, show, work, cache)
            second = open_show(exe, display, show, work, cache)
            sheet_cache = os.path.join(work, f"sheet{n}")
            sheets = (cue_sheet(exe, show, sheet_cache), cue_sheet(exe, show, sheet_cache))
            name = os.path.relpath(exe, "/")[-32:]
            print(f"{name:<34}{first[0]:>6.1f} ({first[1]:>29}){second[0]:>6.1f} ({second[1]:>29})"
                  f"{sheets[0]:>15.1f}{sheets[1]:>8.1f}", flush=True)

if __name__ == "__main__":
    main()
