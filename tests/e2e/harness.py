#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""The harness of the end-to-end tests and the benches: a real X server with two monitors, the
program under it (keys and clicks by xdotool, sound captured by SDL's disk driver or left to a
sound server), what the audience sees and hears (screenshots, the capture), the settings file
as written, and the checks with their count ("N passed, N failed")."""
import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

RATE = 48000
LEFT, RIGHT = (1280, 800), (1920, 1080)
BAND = 64  # the now-playing band between the folder strip and the board
STOP_ALL = 336  # the stop-all and pause-all buttons and their gaps, between the folder box and the reset
passed, failed = 0, 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok     {name}")
    else:
        failed += 1
        print(f"FAILED {name} {detail}")


# --- the X server ---------------------------------------------------------------------------

def start_x(display):
    work = tempfile.mkdtemp(prefix="ozv-x-")
    vw, vh = LEFT[0] + RIGHT[0], max(LEFT[1], RIGHT[1])
    conf = os.path.join(work, "xorg.conf")
    with open(conf, "w") as f:
        f.write(f"""Section "Device"
  Identifier "d0"
  Driver "dummy"
  VideoRam 512000
EndSection
Section "Monitor"
  Identifier "m0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "s0"
  Device "d0"
  Monitor "m0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {vw} {vh}
  EndSubSection
EndSection
""")
    server = subprocess.Popen(["Xorg", display, "-config", conf, "-noreset", "-nolisten", "tcp",
                               "-logfile", os.path.join(work, "xorg.log")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    for _ in range(100):
        if subprocess.run(["xrandr", "-q"], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.1)
    for output, (w, h) in (("DUMMY0", LEFT), ("DUMMY1", RIGHT)):
        name = f"{w}x{h}"
        modes = subprocess.run(["xrandr", "-q"], env=env, capture_output=True, text=True).stdout
        if f"   {name} " not in modes:
            subprocess.run(["xrandr", "--newmode", name, str(w * h * 60 // 1000000 + 1), str(w), str(w + 48),
                            str(w + 80), str(w + 160), str(h), str(h + 3), str(h + 8), str(h + 30)],
                           env=env, capture_output=True)
        subprocess.run(["xrandr", "--addmode", output, name], env=env, capture_output=True)
    subprocess.run(["xrandr", "--fb", f"{vw}x{vh}", "--output", "DUMMY0", "--mode", f"{LEFT[0]}x{LEFT[1]}",
                    "--pos", "0x0", "--primary", "--output", "DUMMY1", "--mode", f"{RIGHT[0]}x{RIGHT[1]}",
                    "--pos", f"{LEFT[0]}x0"], env=env, check=True)
    return server, work


# --- the show -------------------------------------------------------------------------------

def write_tone(path, seconds, freq, level=0.5):
    frames = int(seconds * RATE)
    ramp = RATE // 200
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        data = array.array("h")
        for i in range(frames):
            env = min(1.0, i / ramp, (frames - i) / ramp)
            data.append(int(32767 * level * env * math.sin(2 * math.pi * freq * i / RATE)))
        w.writeframes(data.tobytes())


# --- what the audience sees and hears --------------------------------------------------------

def colour_at(display, x, y, w=200, h=200):
    shot = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                           "png:-"], capture_output=True, check=True).stdout
    out = subprocess.run(["convert", "png:-", "-scale", "1x1!", "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                          "info:"], input=shot, capture_output=True, check=True).stdout.decode()
    return tuple(int(v) for v in out.split(","))


def picture_monitor(display):
    return colour_at(display, LEFT[0] + RIGHT[0] // 2 - 100, RIGHT[1] // 2 - 100)


def near(c, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(c, expected))


def picture_becomes(display, expected, at_least, at_most=5.0, tolerance=40):
    """The picture monitor's colour once it is `expected` (looked at from `at_least` seconds
    on, up to `at_most`: a loaded machine may take longer), or the last colour seen."""
    time.sleep(at_least)
    deadline = time.monotonic() + at_most - at_least
    seen = picture_monitor(display)
    while not near(seen, expected, tolerance) and time.monotonic() < deadline:
        time.sleep(0.2)
        seen = picture_monitor(display)
    return seen


def read_capture(path):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    return data[0::2]  # left channel


def peak(samples, start_s, end_s):
    a, b = int(start_s * RATE), int(end_s * RATE)
    seg = samples[max(0, a):max(0, b)]
    return max((abs(x) for x in seg), default=0.0)


def first_sound(samples, after_s=0.0, threshold=0.01):
    for i in range(int(after_s * RATE), len(samples)):
        if abs(samples[i]) > threshold:
            return i / RATE
    return None


# --- the program ----------------------------------------------------------------------------

class Program:
    def __init__(self, exe, display, settings, capture, folder=None, audio="disk", cwd=None, env_extra=None,
                 stderr=None):
        """`audio`: an SDL driver ("disk" captures into `capture`), or None for the program's own
        choice of the sound server's client library."""
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SDL_DISKAUDIOFILE=capture,
                   XDG_CACHE_HOME=os.path.join(os.path.dirname(os.path.abspath(settings)), "cache"))
        env.pop("SDL_AUDIODRIVER", None)
        if audio:
            env["SDL_AUDIODRIVER"] = audio
        env.update(env_extra or {})
        args = [exe, "-settings", settings] + ([folder] if folder else [])
        self.env = env
        self.proc = subprocess.Popen(args, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=stderr if stderr is not None else subprocess.DEVNULL)
        subprocess.run(["xdotool", "search", "--sync", "--name", "Ozvenka"], env=env, capture_output=True, timeout=30)
        time.sleep(1.5)
        self.xdo("mousemove", "400", "470")  # the pointer rests on the main window: keys go there

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def key(self, *keys):
        self.xdo("key", *keys)

    def click(self, x, y):
        self.xdo("mousemove", str(x), str(y), "click", "1")
        self.xdo("mousemove", "400", "470")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout=20)


def ini_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8-sig")
    except FileNotFoundError:
        return ""
