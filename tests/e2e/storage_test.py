#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""A show whose group "1 Share" lies on a file system that misbehaves on command (flaky_fs.py,
over FUSE), played by the real program on a real X server while a tone plays from the local
disk: a read that hangs (and then answers), a read that fails (EIO), slow reads, a listing that
hangs at start-up, and a read that hangs for good while the program is told to end.

Each time: the local tone has no gap, other keys start their sounds, the operator is told,
the window (and the program) can still be closed. Prints "N passed, N failed"; skips, saying
why, where FUSE cannot be mounted.

    storage_test.py OZVENKA
"""
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as e2e  # noqa: E402  (the X server, the program and the checks)
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)

FS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "flaky_fs.py")
PYTHON = "/usr/bin/python3"  # Debian's, with python3-fusepy
WINDOW = 0.02  # seconds per window of the tone analysis


def amplitude(samples, start, freq, length=WINDOW):
    """The amplitude of `freq` in `samples` over [start, start + length) seconds (Goertzel)."""
    a, n = int(start * e2e.RATE), int(length * e2e.RATE)
    seg = samples[a:a + n]
    if len(seg) < n:
        return 0.0
    k = 2 * math.cos(2 * math.pi * freq / e2e.RATE)
    s1 = s2 = 0.0
    for x in seg:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / n


def gaps(samples, freq, start, end, level):
    """The windows of [start, end) in which `freq` is below half of `level`."""
    out, t = [], start
    while t + WINDOW <= end:
        if amplitude(samples, t, freq) < level / 2:
            out.append(round(t, 2))
        t += WINDOW
    return out


class Share:
    def __init__(self, work, mountpoint):
        self.backing = os.path.join(work, "backing")
        self.control = os.path.join(work, "control.json")
        self.mountpoint = mountpoint
        os.makedirs(self.backing)
        os.makedirs(mountpoint)
        self.set()
        self.proc = None

    def mount(self):
        self.proc = subprocess.Popen([PYTHON, FS, self.backing, self.mountpoint, self.control],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(50):
            if os.path.ismount(self.mountpoint):
                return None
            if self.proc.poll() is not None:
                return self.proc.stderr.read().decode(errors="replace").strip()[-300:]
            time.sleep(0.1)
        return "the mount did not appear"

    def set(self, **state):
        tmp = self.control + ".tmp"
        with open(tmp, "w") as f:
            json.dump(state, f)
        os.replace(tmp, self.control)

    def unmount(self):
        self.set()
        if self.proc:
            subprocess.run(["fusermount", "-u", "-z", self.mountpoint], capture_output=True)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def fuse_missing():
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    if not shutil.which("fusermount"):
        return "no fusermount (Debian fuse3)"
    if subprocess.run([PYTHON, "-c", "import fusepy"], capture_output=True).returncode != 0:
        return "no python3-fusepy"
    return None


def exited(pid):
    """The program has ended: its main thread is a zombie (a thread blocked in the kernel may
    still hold the process)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def stderr_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    exe = os.path.abspath(sys.argv[1])
    why = fuse_missing()
    if why:
        print(f"skipped: FUSE cannot be used here ({why})")
        print("0 passed, 0 failed")
        return 0
    work = tempfile.mkdtemp(prefix="ozv-storage-")
    show = os.path.join(work, "show")
    os.makedirs(os.path.join(show, "2 Místní"))
    share = Share(work, os.path.join(show, "1 Share"))
    e2e.write_tone(os.path.join(show, "01 Local.wav"), 45, 440, level=0.3)
    e2e.write_tone(os.path.join(show, "2 Místní", "01 Other.wav"), 1.5, 1320, level=0.3)
    for name, freq in (("01 Hang.wav", 660), ("02 Eio.wav", 880), ("03 Slow.wav", 1100), ("04 Forever.wav", 770)):
        e2e.write_tone(os.path.join(share.backing, name), 8, freq, level=0.3)
    failure = share.mount()
    if failure:
        print(f"skipped: FUSE cannot be mounted here ({failure})")
        print("0 passed, 0 failed")
        shutil.rmtree(work, ignore_errors=True)
        return 0
    with Stage("ozv-storage-", work=work) as stage:
        stage.later(share.unmount)
        display = stage.display
        settings = os.path.join(work, "Settings.ini")
        # Every sound streams from its file, as those beyond the memory budget do.
        env = {"OZV_SOUND_MEMORY_MB": "0"}
        capture, errors = os.path.join(work, "run1.raw"), os.path.join(work, "run1.err")
        with open(errors, "w") as err:
            p = e2e.Program(exe, display, settings, capture, show, env_extra=env, stderr=err)
        time.sleep(1.5)  # every head decoded
        # Keys in board order: q the local tone, then the share's w e r t, then z (local).
        p.key("q")
        t0 = time.monotonic()
        time.sleep(1.0)

        share.set(hang=["01 Hang.wav"])
        p.key("w")
        t_hang = time.monotonic() - t0
        time.sleep(1.0)
        p.key("z")  # another sound starts while the read hangs
        t_other = time.monotonic() - t0
        time.sleep(2.5)
        told = stderr_text(errors)
        check_told = '01 Hang.wav": Soubor neodpovídá' in told
        share.set()
        t_answer = time.monotonic() - t0
        time.sleep(2.0)

        share.set(eio=["02 Eio.wav"])
        p.key("e")
        time.sleep(2.5)
        told_eio = stderr_text(errors)
        share.set()
        time.sleep(0.5)

        share.set(slow_ms=[50, 200])
        p.key("r")
        t_slow = time.monotonic() - t0
        time.sleep(3.0)
        share.set()

        share.set(hang=["04 Forever.wav"])  # and it never answers again
        p.key("t")
        time.sleep(1.5)
        t_end = time.monotonic() - t0
        p.proc.send_signal(signal.SIGTERM)
        t_term = time.monotonic()
        # The program ends at once; a thread still in the share's read is let go by the kernel
        # only when the share answers (a FUSE request already sent cannot be interrupted).
        while p.proc.poll() is None and not exited(p.proc.pid) and time.monotonic() - t_term < 10:
            time.sleep(0.05)
        ended = time.monotonic() - t_term
        window_left = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Ozvenka"], env=p.env,
                                     capture_output=True, text=True).stdout.strip()
        share.set()
        try:
            rc = p.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            rc = None
            p.proc.kill()

        e2e.check("a hung read is told as \"Soubor neodpovídá\" with the file's name", check_told, told[-400:])
        e2e.check("a failing read is told as \"Chyba čtení\" with the file's name",
                  '02 Eio.wav": Chyba čtení' in told_eio, told_eio[-400:])
        e2e.check("SIGTERM ends the program at once during a read that hangs for good",
                  ended < 3 and not window_left, f"after {ended:.1f} s, window {window_left!r}")
        e2e.check("its process is gone, with status 0, once the share answers", rc == 0, f"exit status {rc}")
        e2e.check("the settings are written then", "Folder=" + show + "/" in e2e.ini_text(settings),
                  e2e.ini_text(settings))

        samples = e2e.read_capture(capture)
        start = e2e.first_sound(samples)
        e2e.check("the local tone was heard", start is not None)
        if start is not None:
            # The key presses in the capture's time: the first one is where the tone starts.
            at = lambda t: start + t  # noqa: E731
            level = amplitude(samples, start + 0.5, 440, 0.2)
            lost = gaps(samples, 440, start + 0.1, at(t_end), level)
            e2e.check("the local tone has no gap through hangs, errors and slow reads", not lost,
                      f"{len(lost)} windows of 20 ms, first at {[round(x - start, 2) for x in lost[:8]]} s "
                      f"(level {level:.3f})")
            other = max(amplitude(samples, at(t_other) + d, 1320) for d in (0.2, 0.3, 0.4))
            e2e.check("another key starts its sound while a read hangs", other > 0.1, f"{other:.3f}")
            during = max(amplitude(samples, at(t_answer) - d, 660) for d in (0.5, 0.7, 0.9))
            after = max(amplitude(samples, at(t_answer) + d, 660) for d in (1.2, 1.4, 1.6))
            e2e.check("the hung sound waits in silence and goes on when its file answers",
                      during < 0.03 and after > 0.1, f"during {during:.3f}, after {after:.3f}")
            # Streamed from a share that takes up to 200 ms a read, a sound may start late (its
            # head is 0.17 s); once going it keeps up.
            slow = gaps(samples, 1100, at(t_slow) + 1.0, at(t_slow) + 2.8, 0.3)
            e2e.check("a sound read slowly keeps going without a gap", not slow,
                      f"{len(slow)} windows, first at {[round(x - start, 2) for x in slow[:8]]}")

        # ---- a listing that hangs at start-up ----
        share.set(hang_list=True)
        capture2, errors2 = os.path.join(work, "run2.raw"), os.path.join(work, "run2.err")
        began = time.monotonic()
        with open(errors2, "w") as err:
            p = e2e.Program(exe, display, settings, capture2, None, env_extra=env, stderr=err)
        shown = time.monotonic() - began - 1.5  # Program waits 1.5 s after the window appears
        e2e.check("the window appears while the show's listing hangs", p.proc.poll() is None and shown < 8,
                  f"after {shown:.1f} s")
        time.sleep(3.0)
        told = stderr_text(errors2)
        e2e.check("a folder that does not answer is told", "neodpovídá" in told, told[-300:])
        share.set()
        time.sleep(1.5)
        p.key("q")  # the board came when the listing answered
        time.sleep(1.0)
        rc = p.stop()
        e2e.check("the program ends normally after", rc == 0, f"exit status {rc}")
        samples = e2e.read_capture(capture2)
        e2e.check("the board came when the folder answered", e2e.first_sound(samples) is not None)
    print(f"{e2e.passed} passed, {e2e.failed} failed")
    return 1 if e2e.failed else 0


if __name__ == "__main__":
    sys.exit(main())
