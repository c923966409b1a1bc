#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""What the program costs while a show is open and nothing plays, and how it starts a burst of
sounds from a slow share: the real program on a two-monitor X server, through a private
PulseAudio server (null sink). Each binary given is measured in the same run (a build from
before a change is the baseline).

    bench/wakeups.py MAKE_DEMO_SHOW OZVENKA [OZVENKA_BEFORE ...] [--seconds 10]

For each binary:
  - wake-ups a second of its own threads (voluntary and involuntary context switches, from
    /proc/PID/task/*/status) over `--seconds` with the demo show open and nothing playing,
    by thread name; its resident size then
  - 16 sounds started in one key burst from a FUSE share whose every read takes 50-200 ms
    (tests/e2e/flaky_fs.py), once the board is ready: the late frames the engine counted
    (OZV_AUDIO_STATS; a binary that does not count them says "-")
"""
import argparse
import collections
import os
import re
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
sys.path.insert(0, here)
import harness as e2e  # noqa: E402
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)
import glitch  # noqa: E402  (the private sound server)
import storage_test as storage  # noqa: E402  (the FUSE share)


def switches(pid):
    """Context switches of every thread of `pid`, by thread id: (name, count)."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                text = f.read()
        except OSError:
            continue
        name = re.search(r"^Name:\s*(.*)$", text, re.M).group(1)
        count = sum(int(v) for v in re.findall(r"^(?:non)?voluntary_ctxt_switches:\s*(\d+)$", text, re.M))
        out[tid] = (name, count)
    return out


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s*(\d+)", f.read(), re.M).group(1)) / 1024


def idle_wakeups(exe, display, server, show, work, seconds):
    settings = os.path.join(work, "idle.ini")
    p = e2e.Program(exe, display, settings, os.path.join(work, "unused.raw"), show, audio=None,
                    env_extra=server.program_env)
    try:
        time.sleep(8)  # the board is ready, the thumbnails are in
        before = switches(p.proc.pid)
        time.sleep(seconds)
        after = switches(p.proc.pid)
        by_name = collections.Counter()
        for tid, (name, count) in after.items():
            by_name[name] += count - before.get(tid, (name, 0))[1]
        rss = rss_mb(p.proc.pid)
    finally:
        p.stop()
    return {name: n / seconds for name, n in by_name.items() if n}, rss


def burst(exe, display, server, share, show, work):
    settings = os.path.join(work, "burst.ini")
    errors = os.path.join(work, "burst.err")
    env = dict(server.program_env, OZV_AUDIO_STATS="1")
    share.set()
    with open(errors, "w") as err:
        p = e2e.Program(exe, display, settings, os.path.join(work, "unused.raw"), show, audio=None,
                        env_extra=env, stderr=err)
    share.set(slow_ms=[50, 200])
    time.sleep(25)  # "Připraveno 16/16": every file read (into memory, where the build does)
    p.key(*"qwertzuiopasdfgh")
    time.sleep(4)
    p.stop()
    share.set()
    with open(errors, encoding="utf-8", errors="replace") as f:
        m = re.search(r"(\d+) underruns, (\d+) late frames", f.read())
    return (int(m.group(1)), int(m.group(2))) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("make_demo_show")
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--seconds", type=float, default=10)
    args = ap.parse_args()
    with Stage("ozv-wakeups-", first_display=150) as stage:
        work, display = stage.work, stage.display
        show = os.path.join(work, "demo")
        subprocess.run([args.make_demo_show, show], check=True, capture_output=True)
        burst_show = os.path.join(work, "burst")
        os.makedirs(burst_show)
        share = storage.Share(work, os.path.join(burst_show, "1 Share"))
        for i in range(16):
            e2e.write_tone(os.path.join(share.backing, f"{i + 1:02d} Cue.wav"), 3, 300 + 40 * i, level=0.05)
        fuse = storage.fuse_missing() or share.mount()
        if not fuse:
            stage.later(share.unmount)
        server = glitch.Server("pulseaudio", work)
        stage.later(server.stop)
        for exe in args.binaries:
            rates, rss = idle_wakeups(os.path.abspath(exe), display, server, show, work, args.seconds)
            print(f"{exe}")
            print(f"  idle, demo show open: {sum(rates.values()):.1f} wake-ups/s, resident {rss:.0f} MB")
            for name, rate in sorted(rates.items(), key=lambda kv: -kv[1]):
                print(f"    {name:<16} {rate:7.1f}/s")
            if fuse:
                print(f"  burst from a slow share: skipped ({fuse})")
            else:
                figures = burst(os.path.abspath(exe), display, server, share, burst_show, work)
                print("  16 sounds at once from a share with 50-200 ms reads: " +
                      (f"{figures[1]} late frames, {figures[0]} underruns" if figures else "-"))

if __name__ == "__main__":
    main()
