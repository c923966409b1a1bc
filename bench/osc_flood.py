#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""A flood on the OSC port, end to end: while another process sends the board --rate OSC
packets a second for --seconds (malformed ones, unknown addresses, sounds the board does not
have, releases; nothing that starts a sound), a real X key press into the real program starts a
sound, heard through a private PulseAudio server (null sink) recorded from its monitor. The same
presses without the flood, in the same run, are the baseline.

    bench/osc_flood.py OZVENKA [--rate 10000] [--seconds 10] [--presses 8]

Targets: every press heard, the median key-to-sound during the flood within 3 ms of the idle
median, and every packet that reached the port judged (the program's count at its end). Prints
the table, the packets sent and judged per second, the program's CPU share during the flood,
and "N passed, N failed". Needs the X server tools and PulseAudio (OZV_WITH_X=1
OZV_WITH_SOUND_SERVER=1 scripts/install-deps.sh).
"""
import argparse
import os
import re
import socket
import statistics
import struct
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

FLOODER = r'''
import socket, struct, sys, time
port, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
def pad(b):
    b += b"\0"
    return b + b"\0" * (-len(b) % 4)
def msg(address, tags="", args=()):
    out = pad(address.encode()) + pad(("," + tags).encode())
    for t, a in zip(tags, args):
        out += struct.pack(">f", a) if t == "f" else struct.pack(">i", a)
    return out
packets = [b"\x00garbage\xff" * 3, msg("/ozvenka/sound/1/play"), msg("/ozvenka/sound/5000/toggle"),
           msg("/ozvenka/sound/1/toggle", "f", (0.0,)), b"/ozvenka/stopall\0\0\0\0,i", msg("/other/x")]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
sent, start = 0, time.monotonic()
while True:
    now = time.monotonic() - start
    if now >= seconds:
        break
    due = int(now * rate)
    while sent < due:
        s.sendto(packets[sent % len(packets)], ("127.0.0.1", port))
        sent += 1
    time.sleep(0.001)
print(sent)
'''


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ozvenka")
    ap.add_argument("--rate", type=int, default=10000)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--presses", type=int, default=8)
    args = ap.parse_args()
    exe = os.path.abspath(args.ozvenka)
    results, figures = {}, {}
    with Stage("ozv-flood-", first_display=120) as stage:
        display, work = stage.display, stage.work
        show = os.path.join(work, "show")
        os.makedirs(show)
        recording.write_click(os.path.join(show, "01 Klik.wav"), 1.0)
        port = free_port()
        settings = os.path.join(work, "Settings.ini")
        with open(settings, "wb") as f:  # no fade: the second press stops the sound at once
            f.write(f"\ufeff[{show}]\r\n01 Klik.wav.Fade=0\r\n[Remote]\r\nOscPort={port}\r\n".encode("utf-8"))
        sound = soak.SoundServer(work)
        stage.later(sound.stop)
        os.environ["XDG_RUNTIME_DIR"] = sound.env["XDG_RUNTIME_DIR"]
        err = open(os.path.join(work, "stderr.txt"), "w")
        p = e2e.Program(exe, display, settings, os.path.join(work, "unused.raw"), show, audio=None, cwd=show,
                        stderr=err)
        time.sleep(2.0)
        keys = xkeys.XKeys(display)
        rec = recording.Recorder(["parec", "-d", "stage.monitor", "--format=float32le", "--channels=1",
                                  f"--rate={recording.RATE}", "--raw", "--latency-msec=2"], sound.env)
        time.sleep(0.5)

        def press():
            t = time.monotonic()
            keys.key("q")
            time.sleep(0.35)
            keys.key("q")
            time.sleep(0.25)
            return t

        presses = {"idle": [press() for _ in range(args.presses)]}
        flood = subprocess.Popen([sys.executable, "-c", FLOODER, str(port), str(args.rate), str(args.seconds)],
                                 stdout=subprocess.PIPE, text=True)
        time.sleep(0.5)
        cpu0, t0 = cpu_seconds(p.proc.pid), time.monotonic()
        presses["flood"] = []
        while flood.poll() is None and len(presses["flood"]) < args.presses:
            presses["flood"].append(press())
        cpu1, t1 = cpu_seconds(p.proc.pid), time.monotonic()
        sent = int(flood.communicate(timeout=args.seconds + 30)[0].strip() or 0)
        figures["sent"] = sent
        figures["cpu"] = (cpu1 - cpu0) / (t1 - t0)
        time.sleep(1.0)
        rec.stop()
        p.stop()
        err.close()
        with open(os.path.join(work, "stderr.txt")) as f:
            summary = [line for line in f if "ozvenka: OSC:" in line]
        numbers = [int(n) for n in re.findall(r"\d+", summary[-1])] if summary else []
        # commands (out of the board among them), releases, invalid, refused, overflowed
        figures["judged"] = (numbers[0] + numbers[2] + numbers[3] + numbers[4] + numbers[5]) if numbers else 0
        figures["summary"] = summary[-1].strip() if summary else "(no summary)"
        for name, times in presses.items():
            lat = [rec.onset_after(t) for t in times]
            results[name] = [x * 1000 for x in lat if x is not None]
            figures[name + " heard"] = (len(results[name]), len(lat))

    print(f"key to first sound, ms ({args.presses} presses each; flood of {args.rate} packets/s)")
    print(f"{'condition':<10} {'median':>8} {'worst':>8}")
    for name, lat in results.items():
        if lat:
            print(f"{name:<10} {statistics.median(lat):8.1f} {max(lat):8.1f}")
    print(f"packets sent {figures['sent']} ({figures['sent'] / args.seconds:.0f}/s), judged by the program "
          f"{figures['judged']} ({figures['judged'] / args.seconds:.0f}/s); program CPU during the flood "
          f"{figures['cpu'] * 100:.0f} %")
    print(figures["summary"])
    passed = failed = 0

    def check(name, ok):
        nonlocal passed, failed
        passed, failed = passed + ok, failed + (not ok)
        print(("ok     " if ok else "FAILED ") + name)

    check("every press was heard", all(h == n for h, n in (figures[k + " heard"] for k in results)))
    if results.get("idle") and results.get("flood"):
        check("during the flood the median is within 3 ms of idle",
              statistics.median(results["flood"]) - statistics.median(results["idle"]) <= 3)
    check("every packet that was sent was judged", figures["judged"] >= figures["sent"] > 0)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
