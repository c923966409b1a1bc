# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""What a sound server's sink plays, recorded for the benchmarks, and the test sounds they play.

A recorder runs a command that writes the sink's sound to stdout as mono 32-bit float at RATE
(parec from a monitor, or the JACK recorder) and keeps every chunk with its arrival time.
A sample's time is read off the arrival of the chunks around it, not counted from the first
one: while streams play, the sound server's clock runs measurably fast against the monotonic
clock (here about 0.8 ms a second, the same for every client), so counting from the start would
make each press look later than the one before."""

import array
import math
import os
import shutil
import subprocess
import threading
import time
import wave

RATE = 48000


def write_wav(path, samples):
    """16-bit mono WAV at RATE from `samples` (integers)."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", samples).tobytes())


def write_sine(path, seconds, freq, level):
    frames = int(seconds * RATE)
    write_wav(path, (int(32767 * level * math.sin(2 * math.pi * freq * i / RATE)) for i in range(frames)))


def write_click(path, seconds):
    """Loud from its very first sample, so its onset is its start."""
    write_wav(path, [16000] * int(seconds * RATE))


class Recorder:
    def __init__(self, cmd, env, realtime=False):
        # Real-time, as the servers' own threads are: a recorder that falls behind under load
        # would put holes of its own into what it records.
        if realtime and shutil.which("chrt") and os.geteuid() == 0:
            cmd = ["chrt", "-f", "70"] + cmd
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.arrivals = []  # (monotonic time, samples received by then)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        deadline = time.monotonic() + 10
        while not self.arrivals and time.monotonic() < deadline:
            time.sleep(0.01)

    def _read(self):
        while True:
            chunk = self.proc.stdout.read1(65536)
            if not chunk:
                return
            self.data += chunk
            self.arrivals.append((time.monotonic(), len(self.data) // 4))

    def samples(self):
        s = array.array("f")
        s.frombytes(bytes(self.data[: len(self.data) // 4 * 4]))
        return s

    def _origin(self, t, window=1.0):
        """The monotonic time of sample 0 as the chunks near `t` tell it: each chunk arrives
        at the earliest when its last sample is due, so the earliest estimate is the best."""
        near = [(a, n) for a, n in self.arrivals if abs(a - t) <= window] or self.arrivals
        return min(a - n / RATE for a, n in near) if near else None

    def onset_after(self, t, threshold=0.1, within=1.0):
        """Seconds from monotonic time `t` to the first loud sample after it, or None."""
        samples = self.samples()
        origin = self._origin(t)
        if origin is None:
            return None
        i0 = max(0, int((t - origin) * RATE))
        for i in range(i0, min(len(samples), i0 + int(within * RATE))):
            if abs(samples[i]) > threshold:
                return (i / RATE + origin) - t
        return None

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
