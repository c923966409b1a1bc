#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""Control from outside with the real programs and the OSC tools of liblo-tools: oscsend starts
and stops sounds, shows a picture and stops all on a board on a real X server; oscdump, on the
port a subscription names, sees the states change; a second board (the backup machine, on its
own settings, without a window) follows every key pressed on the first.

Both boards play into one private PulseAudio null sink, recorded from its monitor: the main
show's tones are in the left channel, the backup's (the same show, otherwise) in the right, so
the recording tells when each board started its sound. Prints "N passed, N failed" and the
figures; skips, saying why, without PulseAudio or the OSC tools.

    remote_test.py OZVENKA
"""
import array
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as e2e  # noqa: E402  (the X server, the program and the checks)
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)

RATE = 48000
FOLLOW_LIMIT = 0.020  # seconds between the main board's sound and the backup's


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_side_tone(path, seconds, channel, freq=440.0, level=0.5):
    """A stereo tone in one channel (0 left, 1 right), silence in the other."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = array.array("h")
    for i in range(int(seconds * RATE)):
        v = int(level * 32767 * math.sin(2 * math.pi * freq * i / RATE))
        frames.extend((v, 0) if channel == 0 else (0, v))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames.tobytes())


def make_show(root, channel):
    for n in (1, 2, 3):
        write_side_tone(os.path.join(root, "1 Zvuky", f"{n} tone.wav"), 1.5, channel, 330.0 + 110 * n)
    pictures = os.path.join(root, "2 Obrazy")
    os.makedirs(pictures, exist_ok=True)
    for name, colour in (("1 red.png", "#ff0000"), ("2 blue.png", "#0000ff")):
        subprocess.run(["convert", "-size", "320x240", f"xc:{colour}", os.path.join(pictures, name)], check=True)


class Pulse:
    """A private PulseAudio with one null sink, recorded (both channels) from its monitor."""

    def __init__(self, work):
        self.dir = os.path.join(work, "pulse-run")
        os.makedirs(self.dir, mode=0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, PULSE_RUNTIME_PATH=os.path.join(self.dir, "pulse"))
        subprocess.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n",
                        "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=stage",
                        "--load=module-always-sink"], env=self.env, check=True)
        time.sleep(1)
        self.data = bytearray()
        self.arrivals = []
        self.rec = subprocess.Popen(["parecord", "--raw", "--format=float32le", "--channels=2", f"--rate={RATE}",
                                     "--latency-msec=5", "-d", "stage.monitor"],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = self.rec.stdout.read1(65536)
            if not chunk:
                return
            self.data += chunk

    def channel(self, c):
        s = array.array("f")
        s.frombytes(bytes(self.data[: len(self.data) // 8 * 8]))
        return s[c::2]

    def stop(self):
        self.rec.terminate()
        subprocess.run(["pulseaudio", "--kill"], env=self.env)


def onset(samples, after_index, threshold=0.05):
    for i in range(after_index, len(samples)):
        if abs(samples[i]) > threshold:
            return i
    return None


class Dump:
    """oscdump on a port, its lines kept."""

    def __init__(self, port):
        self.proc = subprocess.Popen(["oscdump", "-L", str(port)], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def wait_for(self, pattern, timeout=5.0, start=0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.lines[start:]:
                if re.search(pattern, line):
                    return line
            time.sleep(0.05)
        return None

    def stop(self):
        self.proc.terminate()


def end(proc):
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()


def oscsend(port, address, *args):
    subprocess.run(["oscsend", "localhost", str(port), address, *args], check=True)


def main():
    exe = os.path.abspath(sys.argv[1])
    missing = [t for t in ("pulseaudio", "parecord", "oscsend", "oscdump", "convert") if not shutil.which(t)]
    if missing:
        print(f"skipped: {' '.join(missing)} not installed (OZV_WITH_X=1 OZV_WITH_SOUND_SERVER=1 "
              "scripts/install-deps.sh)")
        return 0
    follow_gaps = []
    with Stage("ozv-remote-") as stage:
        display, work = stage.display, stage.work
        pulse = Pulse(work)
        stage.later(pulse.stop)
        make_show(os.path.join(work, "main"), 0)
        make_show(os.path.join(work, "backup"), 1)
        main_port, backup_port, dump_port = free_port(), free_port(), free_port()
        # Both boards at the same fixed latency: what is measured is how closely the backup
        # follows, and an automatic step up after an underrun of a loaded test machine would
        # measure that step instead.
        same_latency = "[Application]\r\nAudioLatency=medium\r\n"
        with open(os.path.join(work, "main.ini"), "w") as f:
            f.write(f"{same_latency}[Remote]\r\nOscPort={main_port}\r\nFollowTargets=127.0.0.1:{backup_port}\r\n")
        with open(os.path.join(work, "backup.ini"), "w") as f:
            f.write(f"{same_latency}[Remote]\r\nOscPort={backup_port}\r\n")
        sound_env = {"PULSE_RUNTIME_PATH": pulse.env["PULSE_RUNTIME_PATH"], "XDG_RUNTIME_DIR": pulse.dir,
                     "OZV_AUDIO_BACKEND": "pulseaudio"}
        # The backup machine: the same show, its own settings, no window on this display.
        backup = subprocess.Popen([exe, "-settings", os.path.join(work, "backup.ini"), os.path.join(work, "backup")],
                                  env=dict(os.environ, QT_QPA_PLATFORM="offscreen", **sound_env,
                                           XDG_CACHE_HOME=os.path.join(work, "cache-b")),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stage.later(lambda: end(backup))
        main_board = e2e.Program(exe, display, os.path.join(work, "main.ini"), os.path.join(work, "unused"),
                                 folder=os.path.join(work, "main"), audio=None, env_extra=sound_env)
        stage.later(main_board.stop)
        time.sleep(1.5)

        # oscsend and oscdump against the main board.
        dump = Dump(dump_port)
        stage.later(dump.stop)
        time.sleep(0.3)
        oscsend(main_port, "/ozvenka/subscribe", "i", str(dump_port))
        e2e.check("a subscriber gets every sound's state",
                  all(dump.wait_for(rf"/ozvenka/sound/{n}/state sf \"idle\"") for n in (1, 2, 3)),
                  "\n".join(dump.lines[-5:]))
        mark = len(pulse.data) // 8
        seen = len(dump.lines)
        oscsend(main_port, "/ozvenka/sound/2/start", "f", "1")
        e2e.check("oscsend starts a sound", dump.wait_for(r"/ozvenka/sound/2/state sf \"playing\"", start=seen))
        time.sleep(0.5)
        left = pulse.channel(0)
        e2e.check("and it is heard", onset(left, mark) is not None)
        e2e.check("a sound started from outside is not sent on to the backup",
                  onset(pulse.channel(1), mark) is None)
        seen = len(dump.lines)
        oscsend(main_port, "/ozvenka/sound/2/stop")
        e2e.check("oscsend stops it (it fades, then it is idle)",
                  dump.wait_for(r"/ozvenka/sound/2/state sf \"(fading|idle)\"", start=seen))
        oscsend(main_port, "/ozvenka/picture/2/show")
        seen_colour = e2e.picture_becomes(display, (0, 0, 255), at_least=0.5)
        e2e.check("oscsend shows a picture", e2e.near(seen_colour, (0, 0, 255)), str(seen_colour))
        oscsend(main_port, "/ozvenka/picture/black")
        seen_colour = e2e.picture_becomes(display, (0, 0, 0), at_least=0.5)
        e2e.check("and blacks it out", e2e.near(seen_colour, (0, 0, 0)), str(seen_colour))
        oscsend(main_port, "/ozvenka/sound/1/start")
        oscsend(main_port, "/ozvenka/sound/3/start")
        dump.wait_for(r"/ozvenka/sound/3/state sf \"playing\"")
        seen = len(dump.lines)
        oscsend(main_port, "/ozvenka/stopall")
        e2e.check("oscsend stops all",
                  dump.wait_for(r"/ozvenka/sound/1/state sf \"(fading|idle)\"", start=seen) and
                  dump.wait_for(r"/ozvenka/sound/3/state sf \"(fading|idle)\"", start=seen))
        oscsend(main_port, "/ozvenka/stopall")  # a second stop-all cuts what still fades
        time.sleep(1.0)

        # The backup follows the keys pressed on the main board.
        for key in ("q", "w", "e", "q", "w"):
            mark = len(pulse.data) // 8
            main_board.key(key)
            time.sleep(0.8)
            left, right = pulse.channel(0), pulse.channel(1)
            a, b = onset(left, mark), onset(right, mark)
            if a is None or b is None:
                follow_gaps.append(None)
            else:
                follow_gaps.append((b - a) / RATE)
            main_board.key("space")
            main_board.key("space")
            time.sleep(0.6)
        heard = [g for g in follow_gaps if g is not None]
        e2e.check("the backup plays every key pressed on the main board", len(heard) == len(follow_gaps),
                  str(follow_gaps))
        e2e.check(f"within {FOLLOW_LIMIT * 1000:.0f} ms of it",
                  bool(heard) and max(abs(g) for g in heard) <= FOLLOW_LIMIT,
                  str([round(g * 1000, 1) for g in heard]))
        if heard:
            print(f"follow: backup after main {', '.join(f'{g * 1000:.1f}' for g in heard)} ms")
    print(f"{e2e.passed} passed, {e2e.failed} failed")
    return 1 if e2e.failed else 0


if __name__ == "__main__":
    sys.exit(main())
