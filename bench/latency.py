#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""Key to sound, end to end: a real X key press (xdotool) into the real program, heard through a
private PulseAudio server (null sink) recorded from its monitor.

    bench/latency.py OZVENKA [--presses 10] [--picture-size 3840x2160]

For each condition the hot-key of a sound that is loud from its first sample is pressed
`--presses` times; the time from the press to the first loud sample in the recording is the
latency. The keys go through one long-lived XTEST connection (bench/xkeys.py; `--xdotool` for a
process per key, whose start-up swings with the machine's load). The harness's own delays (the X
server, the sound server's buffering) weigh on every row alike, so the rows are compared with the
idle row measured in the same run:

    idle                       nothing else happens (the sound's stream has gone quiet: the
                               press is 1.25 s after the last stop)
    idle, stream running       nothing else happens, 0.55 s after the last stop: the stream still
                               runs, and a start is mixed into what it has queued (a path of
                               its own, a few ms slower than the quiet stream's)
    cross-fade                 a cross-fade between two pictures at --picture-size is under way,
                               0.55 s after the last stop as in the row above
    unprepared picture         an F-key chose a large picture that was not prepared ahead
    loading (--loading-photos N, off by default)
                               the show also has N 12-megapixel photos whose thumbnails are not
                               cached yet: the presses come while the board is being prepared,
                               as during a rebuild after a folder change
    measuring loudness (--loudness-sounds N, off by default)
                               the show also has N sound files of 8 s whose loudness is not
                               cached yet: the presses come while the program measures them in
                               the background (it says on stderr when it starts and ends)

Targets: during the cross-fade, median within 3 ms of "idle, stream running" and worst within
5 ms of its worst (the same stream state: what is compared is the cross-fade alone); with the unprepared picture and while loading, within 3 ms of idle; while measuring
loudness, within 3 ms of the same presses right after the measuring ("after measuring"). Prints the table, the X server's share
of the presses (from the press to the server having made the key event, read off a round trip on
the key connection; time the program cannot win back) and "N passed, N failed". Needs the X
server tools and PulseAudio (OZV_WITH_X=1 OZV_WITH_SOUND_SERVER=1 scripts/install-deps.sh).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
sys.path.insert(0, here)
import harness as e2e  # noqa: E402  (the X server and the program)
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)
import soak  # noqa: E402  (the private sound server)
import recording  # noqa: E402  (what the sink plays)
import xkeys  # noqa: E402  (keys from one X connection)

RATE = recording.RATE


def make_sounds(root, count):
    """`count` sound files of 8 s of a varying tone, in groups of 30, none measured yet."""
    import array
    import math
    import wave
    first = os.path.join(root, "..", "sound.wav")
    data = array.array("h", (int(9000 * math.sin(2 * math.pi * (200 + i // 4800 * 37) * i / RATE))
                             for i in range(8 * RATE)))
    with wave.open(first, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())
    for i in range(count):
        group = os.path.join(root, f"{i // 30 + 20} Zvuky")
        os.makedirs(group, exist_ok=True)
        shutil.copy(first, os.path.join(group, f"{i % 30 + 1:02d} Zvuk.wav"))


def make_show(root, picture_size, photos=0):
    os.makedirs(os.path.join(root, "1 Obrazy"))
    os.makedirs(os.path.join(root, "2 Velký"))
    os.makedirs(os.path.join(root, "3 Velký"))
    recording.write_click(os.path.join(root, "01 Klik.wav"), 1.0)
    w, h = picture_size
    for name, colour in (("01 A.png", "red"), ("02 B.png", "blue")):
        subprocess.run(["convert", "-size", f"{w}x{h}", f"xc:{colour}", os.path.join(root, "1 Obrazy", name)],
                       check=True)
    # Two large noisy PNGs, each alone in its group: slow to decode, never a neighbour of what is
    # shown, and dropped from the prepared pictures when the other one is chosen.
    for group in ("2 Velký", "3 Velký"):
        subprocess.run(["convert", "-size", "4000x3000", "xc:", "+noise", "Random", "-depth", "8",
                        os.path.join(root, group, "01 Šum.png")], check=True)
    if photos:
        photo = os.path.join(root, "..", "photo.jpg")
        subprocess.run(["convert", "-size", "4000x3000", "gradient:#306090-#c08040", "-attenuate", "0.4",
                        "+noise", "Gaussian", "-quality", "90", photo], check=True)
        for i in range(photos):
            group = os.path.join(root, f"{i // 30 + 4} Fotky")
            os.makedirs(group, exist_ok=True)
            shutil.copy(photo, os.path.join(group, f"{i % 30 + 1:02d} Foto.jpg"))


def cpu_busy(pid, seconds=1.0):
    """The program used more than 20 ms of CPU in the next `seconds`."""
    def cpu():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    before = cpu()
    time.sleep(seconds)
    return cpu() - before > 0.02


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ozvenka")
    ap.add_argument("--presses", type=int, default=10)
    ap.add_argument("--picture-size", default="3840x2160")
    ap.add_argument("--loading-photos", type=int, default=0)
    ap.add_argument("--loudness-sounds", type=int, default=0)
    ap.add_argument("--xdotool", action="store_true",
                    help="press the keys with xdotool (a process per key) instead of one XTEST connection")
    args = ap.parse_args()
    exe = os.path.abspath(args.ozvenka)
    pw, ph = (int(v) for v in args.picture_size.split("x"))
    e2e.RIGHT = (pw, ph)  # the picture monitor at the pictures' size
    results = {}
    shares = {}  # per condition, the X server's share of each heard press, ms
    with Stage("ozv-latency-", first_display=120) as stage:
        display, work = stage.display, stage.work
        show = os.path.join(work, "show")
        make_show(show, (pw, ph), args.loading_photos)
        if args.loudness_sounds:
            make_sounds(show, args.loudness_sounds)
        settings = os.path.join(work, "Settings.ini")
        with open(settings, "wb") as f:  # no fade: the second press stops the sound at once
            f.write(f"\ufeff[{show}]\r\n01 Klik.wav.Fade=0\r\n[Images]\r\nMonitor=1\r\n".encode("utf-8"))
        sound = soak.SoundServer(work)
        stage.later(sound.stop)
        os.environ["XDG_RUNTIME_DIR"] = sound.env["XDG_RUNTIME_DIR"]
        log_path = os.path.join(work, "stderr.log")
        log = open(log_path, "w")
        p = e2e.Program(exe, display, settings, os.path.join(work, "unused.raw"), show, audio=None,
                        cwd=show, stderr=log)

        def said(text):
            with open(log_path, encoding="utf-8", errors="replace") as f:
                return text in f.read()
        if not (args.loading_photos or args.loudness_sounds):
            time.sleep(2.0)
        keys = p if args.xdotool else xkeys.XKeys(display)
        rec = recording.Recorder(["parec", "-d", "stage.monitor", "--format=float32le", "--channels=1",
                                  f"--rate={RATE}", "--raw", "--latency-msec=2"], sound.env)
        time.sleep(0.5)

        server_share = {}  # press time -> seconds until the X server had handled the press

        def press_sound():
            t = time.monotonic()
            if isinstance(keys, xkeys.XKeys):
                server_share[t] = keys.press_handled("q")
                keys.up("q")
            else:
                keys.key("q")
            time.sleep(0.35)
            keys.key("q")  # stopped again before the next press
            time.sleep(0.25)
            return t

        conditions = {"idle": [], "idle, stream running": [], "cross-fade": [], "unprepared picture": []}
        if args.loudness_sounds:
            conditions["measuring loudness"] = []
            deadline = time.monotonic() + 120
            while not said("Hlasitost: měří se") and time.monotonic() < deadline:
                time.sleep(0.1)
            began = time.monotonic()
            for _ in range(args.presses):
                conditions["measuring loudness"].append(press_sound())
                time.sleep(0.2)
            pressed_for = time.monotonic() - began
            during = not said("Hlasitost změřena")
            while not said("Hlasitost změřena") and time.monotonic() < deadline + 300:
                time.sleep(0.2)
            with open(log_path, encoding="utf-8", errors="replace") as f:
                took = next((line.strip() for line in f if "Hlasitost změřena" in line), "?")
            print(f"measuring loudness: \"{took}\"; the presses came in its first {pressed_for:.1f} s"
                  f"{'' if during else ' (NOT all of them during it)'}")
            # The same presses once it is done: the harness's state (the sound server's, the
            # recorder's) as alike as can be, so that the two rows compare the measuring alone.
            conditions["after measuring"] = []
            for _ in range(args.presses):
                conditions["after measuring"].append(press_sound())
                time.sleep(0.2)
        if args.loading_photos:
            conditions["loading"] = []
            began = time.monotonic()
            for _ in range(args.presses):
                conditions["loading"].append(press_sound())
                time.sleep(1.2)  # the stream goes idle between presses, as in the idle row
            loading_for = time.monotonic() - began
            while cpu_busy(p.proc.pid):
                time.sleep(0.2)
            print(f"loading: presses over the first {loading_for:.1f} s; prepared after "
                  f"{time.monotonic() - began:.1f} s")
        keys.key("F1")  # the first picture on stage, its neighbour prepared
        time.sleep(1.5)
        for i in range(args.presses):
            conditions["idle"].append(press_sound())
            time.sleep(0.3)
            conditions["idle, stream running"].append(press_sound())
            keys.key("Right" if i % 2 == 0 else "Left")  # a cross-fade between the two pictures
            time.sleep(0.3)
            conditions["cross-fade"].append(press_sound())
            time.sleep(1.0)
        for i in range(args.presses):
            keys.key("F2" if i % 2 == 0 else "F3")  # a large picture, not prepared: its decode starts now
            conditions["unprepared picture"].append(press_sound())
            time.sleep(1.5)
            keys.key("Escape")
            time.sleep(1.2)
        time.sleep(0.5)
        rec.stop()
        p.stop()
        for name, presses in conditions.items():
            lat = [rec.onset_after(t) for t in presses]
            results[name] = [x * 1000 for x in lat if x is not None]
            if server_share:
                shares[name] = [server_share[t] * 1000 for t, x in zip(presses, lat) if x is not None]
            if len(results[name]) != len(lat):
                print(f"{name}: {len(lat) - len(results[name])} presses not heard")

    print(f"key to first sound, ms (picture monitor {pw}x{ph}, {args.presses} presses each)")
    print(f"{'condition':<22} {'median':>8} {'worst':>8} {'median - idle':>14} {'worst - idle':>13}")
    idle = results.get("idle") or [float("nan")]
    for name, lat in results.items():
        if not lat:
            print(f"{name:<22} not heard")
            continue
        print(f"{name:<22} {statistics.median(lat):8.1f} {max(lat):8.1f} "
              f"{statistics.median(lat) - statistics.median(idle):14.1f} {max(lat) - max(idle):13.1f}")
    if any(shares.values()):
        # Where a worst press lost its time: before the X server had even made the key event
        # (the program can do nothing about that), or after it.
        print("X server's share (press to key event made), ms: median / worst; and of the worst press")
        for name, lat in results.items():
            share = shares.get(name)
            if share:
                worst = max(range(len(lat)), key=lat.__getitem__)
                print(f"{name:<22} {statistics.median(share):8.1f} {max(share):8.1f} "
                      f"   worst press {lat[worst]:.1f} = {share[worst]:.1f} X server + "
                      f"{lat[worst] - share[worst]:.1f} after")
    passed = failed = 0

    def check(name, ok):
        nonlocal passed, failed
        passed, failed = passed + ok, failed + (not ok)
        print(("ok     " if ok else "FAILED ") + name)

    fade, unprepared = results.get("cross-fade"), results.get("unprepared picture")
    running = results.get("idle, stream running")
    loading = results.get("loading")
    measuring, after = results.get("measuring loudness"), results.get("after measuring")
    if measuring and after:
        check("while the loudness is measured the median is within 3 ms of the same presses after it",
              statistics.median(measuring) - statistics.median(after) <= 3)
    if loading and idle:
        check("while the board is being prepared the median is within 3 ms of idle",
              statistics.median(loading) - statistics.median(idle) <= 3)
    all_heard = all(len(v) == args.presses for v in results.values())
    check("every press was heard", all_heard)
    if fade and running:
        check("during the cross-fade the median is within 3 ms of idle with the stream running",
              statistics.median(fade) - statistics.median(running) <= 3)
        check("during the cross-fade the worst is within 5 ms of that row's worst",
              max(fade) - max(running) <= 5)
    if unprepared and idle:
        check("with an unprepared picture chosen the median is within 3 ms of idle",
              statistics.median(unprepared) - statistics.median(idle) <= 3)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
