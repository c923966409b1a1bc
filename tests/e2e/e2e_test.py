#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""One show from start to end with the real program on a real X server with two monitors.

The program runs on a generated show folder; xdotool presses its keys and clicks its controls;
SDL's disk driver captures what it plays; screenshots show the picture monitor; the settings
file is read as written. Prints "N passed, N failed".

    e2e_test.py OZVENKA
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  (the X server, the program, what is seen and heard, the checks)
from harness import (BAND, LEFT, RATE, RIGHT, STOP_ALL, Program, check, colour_at, first_sound,  # noqa: E402
                     ini_text, near, peak, picture_becomes, picture_monitor, read_capture,
                     write_tone)
from stage import Stage  # noqa: E402  (the X server and the work folder, ended together)


def make_show(root):
    os.makedirs(os.path.join(root, "1 Obrazy"))
    os.makedirs(os.path.join(root, "2 Další"))
    write_tone(os.path.join(root, "01 Tón.wav"), 12, 440)
    write_tone(os.path.join(root, "02 Krátký.wav"), 0.5, 880)
    # A group of short cues below, scrolled out of view; the last one has the hot-key F.
    os.makedirs(os.path.join(root, "9 Konec"))
    for i in range(12):
        write_tone(os.path.join(root, "9 Konec", f"{i + 1:02d} Cue.wav"), 3 if i == 11 else 0.2, 330)
    for rel, colour in (("1 Obrazy/01 Červená.png", "red"), ("1 Obrazy/02 Modrá.png", "blue"),
                        ("2 Další/01 Zelená.png", "lime")):
        subprocess.run(["convert", "-size", "640x360", f"xc:{colour}", os.path.join(root, rel)], check=True)


def make_second_show(root):
    os.makedirs(root)
    write_tone(os.path.join(root, "01 Jiný.wav"), 12, 660, level=0.4)
    # a picture too, so that the picture panel stays and the main window keeps its layout
    subprocess.run(["convert", "-size", "640x360", "xc:yellow", os.path.join(root, "01 Žlutá.png")], check=True)


def first_silence(samples, after_s, seconds=0.1, threshold=0.005):
    """The start of the first stretch of `seconds` below `threshold` after `after_s`."""
    run, need = 0, int(seconds * RATE)
    for i in range(int(after_s * RATE), len(samples)):
        run = run + 1 if abs(samples[i]) < threshold else 0
        if run >= need:
            return (i - need + 1) / RATE
    return None


def main():
    exe = os.path.abspath(sys.argv[1])
    with Stage("ozv-e2e-") as stage:
        display, work, server = stage.display, stage.work, stage.server
        show = os.path.join(work, "show")
        make_show(show)
        make_second_show(os.path.join(work, "show2"))
        settings = os.path.join(work, "Settings.ini")
        capture = os.path.join(work, "run1.raw")

        # ---- first run ----  (the folder chooser opens on the working folder: the show)
        p = Program(exe, display, settings, capture, show, cwd=show)
        check("the program is running", p.proc.poll() is None)
        p.key("q")                                   # the tone starts
        time.sleep(1.0)
        p.key("q")                                   # released: it fades out over 4 s
        time.sleep(5.0)
        p.key("w")                                   # the short sound ends by itself
        time.sleep(1.5)

        p.key("F1")
        seen = picture_becomes(display, (255, 0, 0), 1.4)
        check("F1 shows the first picture on the second monitor", near(seen, (255, 0, 0)), str(seen))
        p.key("Right")
        time.sleep(0.45)
        mid = picture_monitor(display)
        check("the cross-fade is under way half a second in", mid[0] > 20 and mid[2] > 20, str(mid))
        time.sleep(1.0)
        check("Right steps to the next picture", near(picture_monitor(display), (0, 0, 255)),
              str(picture_monitor(display)))
        p.key("Right")
        time.sleep(1.3)
        check("stepping past the group's end blanks", near(picture_monitor(display), (0, 0, 0), 10),
              str(picture_monitor(display)))
        p.key("F2")
        seen = picture_becomes(display, (0, 255, 0), 1.3)
        check("F2 shows the second group", near(seen, (0, 255, 0)), str(seen))
        p.key("Escape")
        time.sleep(1.3)
        check("Escape blanks the picture monitor", near(picture_monitor(display), (0, 0, 0), 10),
              str(picture_monitor(display)))

        check("the settings file was written after the start", "Folder=" + show + "/" in ini_text(settings))

        # The volume of the tone: its slider takes the focus, 50 steps down.
        p.click(232, 100 + BAND)
        for _ in range(5):
            p.key(*(["Down"] * 10))
        time.sleep(3.0)
        check("nothing is written 3 s after a change", "01 Tón.wav=" not in ini_text(settings))
        time.sleep(4.0)
        stored = ini_text(settings)
        check("the change is written 5 to 6 s after it", "01 Tón.wav=50" in stored, stored)

        # The volume reset asks first; Enter (pressed for a picture, say) keeps everything, only
        # a deliberate OK erases.
        p.click(480, 24)
        time.sleep(1.0)
        p.key("Return")
        time.sleep(7.0)
        check("Enter at the reset question keeps the values", "01 Tón.wav=50" in ini_text(settings),
              ini_text(settings))
        p.click(480, 24)
        time.sleep(1.0)
        p.key("Tab", "Return")  # to OK, then OK
        time.sleep(7.0)
        check("the reset erased the folder's values", "01 Tón.wav" not in ini_text(settings), ini_text(settings))

        p.click(232, 100 + BAND)
        for _ in range(5):
            p.key(*(["Down"] * 10))
        p.xdo("mousemove", "400", "470")
        # A folder change through the chooser while a sound plays: "…" opens it on the show
        # folder, Down picks its neighbour show2, Enter accepts.
        p.key("q")
        time.sleep(1.0)
        p.click(380 - STOP_ALL, 24)
        time.sleep(1.5)
        p.key("Down")
        p.key("Return")
        time.sleep(1.0)
        # A sound plays: the program asks first (Enter would keep the show); yes, by its mnemonic.
        p.key("alt+a")
        p.key("alt+y")
        time.sleep(1.5)
        p.key("q")  # the first sound of show2
        time.sleep(1.0)
        # Then the clear button of the folder box while that one plays.
        p.click(355 - STOP_ALL, 24)
        time.sleep(1.5)
        rc = p.stop()
        check("SIGTERM ends the program cleanly", rc == 0, f"exit status {rc}")
        stored = ini_text(settings)
        check("the settings are written at exit", "01 Tón.wav=50" in stored and "Folder=" not in stored, stored)

        samples = read_capture(capture)
        start = first_sound(samples)
        check("the hot-key was heard", start is not None)
        if start is not None:
            check("full level while pressed", 0.45 < peak(samples, start + 0.2, start + 0.9) < 0.55,
                  f"{peak(samples, start + 0.2, start + 0.9):.3f}")
            halfway = peak(samples, start + 2.9, start + 3.1)
            check("half-way through the fade about half the level", 0.15 < halfway < 0.35, f"{halfway:.3f}")
            check("silent once the fade is over", peak(samples, start + 5.4, start + 5.9) < 0.005,
                  f"{peak(samples, start + 5.4, start + 5.9):.4f}")
            short = first_sound(samples, start + 5.5)
            check("the short sound played", short is not None and short < start + 7)
            if short is not None:
                check("and ended by itself", peak(samples, short + 0.7, short + 1.2) < 0.005)
            again = first_sound(samples, start + 8.0)
            check("the tone played at the set volume",
                  again is not None and 0.2 < peak(samples, again + 0.2, again + 0.8) < 0.3,
                  f"{peak(samples, again + 0.2, again + 0.8) if again else None}")
            # The tone lasts 12 s; the folder changed about 2.5 s after it started.
            gap = first_silence(samples, again) if again is not None else None
            check("changing the folder stopped the tone", gap is not None and gap < again + 4.5,
                  f"silent from {gap}, tone from {again}")
            other = first_sound(samples, gap) if gap is not None else None
            check("the new folder's sound played at its own level",
                  other is not None and 0.35 < peak(samples, other + 0.2, other + 0.8) < 0.45,
                  f"{peak(samples, other + 0.2, other + 0.8) if other else None}")
            # It was pressed 1 s before the clear button; the file itself lasts 12 s.
            check("clearing the folder stopped it",
                  other is not None and peak(samples, other + 1.4, other + 2.2) < 0.005 and
                  len(samples) / RATE > other + 2.2,
                  f"{peak(samples, other + 1.4, other + 2.2) if other else None}")

        # ---- a restart restores what was stored ----
        capture2 = os.path.join(work, "run2.raw")
        p = Program(exe, display, settings, capture2, show)
        p.key("q")
        time.sleep(1.0)
        rc = p.stop()
        check("the restarted program ends cleanly", rc == 0)
        samples = read_capture(capture2)
        start = first_sound(samples)
        check("after the restart the tone plays at its stored volume",
              start is not None and 0.2 < peak(samples, start + 0.2, start + 0.8) < 0.3,
              f"{peak(samples, start + 0.2, start + 0.8) if start else None}")
        check("the folder opened is stored", "Folder=" + show + "/" in ini_text(settings), ini_text(settings))

        # ---- and a start with no folder given opens the stored one ----
        capture3 = os.path.join(work, "run3.raw")
        p = Program(exe, display, settings, capture3)
        p.key("q")
        time.sleep(1.0)
        p.key("space")  # the stop-all: every sound fades out over 1 s
        time.sleep(1.6)
        p.key("q")
        time.sleep(0.5)
        p.key("space")
        time.sleep(0.1)
        p.key("space")  # pressed again while it fades: cut
        time.sleep(1.0)
        p.stop()
        samples = read_capture(capture3)
        start = first_sound(samples)
        check("a plain start opens the stored folder with its volumes",
              start is not None and 0.2 < peak(samples, start + 0.2, start + 0.8) < 0.3,
              f"{peak(samples, start + 0.2, start + 0.8) if start else None}")
        if start is not None:
            fading = peak(samples, start + 1.3, start + 1.5)
            check("Space fades the playing sound out", 0.05 < fading < 0.22, f"{fading:.3f}")
            # Read off the sound, not off the key times: under load the capture may run behind
            # the keys, and the next start then comes earlier after the first one in it.
            faded = first_silence(samples, start + 1.0)
            check("and it is silent once the second is over", faded is not None and faded < start + 2.3,
                  f"silent from {faded}, the sound started at {start}")
            again = first_sound(samples, faded) if faded is not None else None
            quiet = first_silence(samples, again) if again is not None else None
            check("a second Space while it fades cuts it", again is not None and quiet is not None
                  and quiet < again + 0.9, f"started {again}, silent from {quiet}")

        # ---- show traps: a held key, and a picture monitor that goes and comes back ----
        settings4 = os.path.join(work, "Settings4.ini")
        capture4 = os.path.join(work, "run4.raw")
        p = Program(exe, display, settings4, capture4, show, cwd=show)
        p.xdo("keydown", "w")  # held for 1.5 s: the X server repeats it all the while
        time.sleep(1.5)
        p.xdo("keyup", "w")
        time.sleep(0.5)
        p.key("F1")
        seen = picture_becomes(display, (255, 0, 0), 1.4)
        check("a picture is on the second monitor", near(seen, (255, 0, 0)), str(seen))
        subprocess.run(["xrandr", "--output", "DUMMY1", "--off"], env=p.env, check=True)
        time.sleep(1.5)
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Form1$"], env=p.env,
                               capture_output=True, text=True).stdout.split()
        check("a lost picture monitor takes the picture window with it", not shown, str(shown))
        check("the main window is still in view", not near(colour_at(display, 300, 200), (0, 0, 0), 10),
              str(colour_at(display, 300, 200)))
        subprocess.run(["xrandr", "--output", "DUMMY1", "--mode", f"{RIGHT[0]}x{RIGHT[1]}", "--pos",
                        f"{LEFT[0]}x0"], env=p.env, check=True)
        time.sleep(2.0)
        check("plugged in again, the picture is back", near(picture_monitor(display), (255, 0, 0)),
              str(picture_monitor(display)))
        rc = p.stop()
        check("and the program ends cleanly", rc == 0, f"exit status {rc}")
        samples4 = read_capture(capture4)

        # ---- the band above the board: a cue scrolled out of view is there ----
        p = Program(exe, display, os.path.join(work, "Settings5.ini"), os.path.join(work, "run5.raw"), show,
                    cwd=show)
        p.key("f")  # the last cue, out of view below the board
        time.sleep(0.8)
        band = colour_at(display, 12, 48 + 9, 3, 3)  # the band's first entry: the playing green
        check("the band shows a sound scrolled out of view", near(band, (0x1B, 0x7A, 0x2E), 30), str(band))
        p.stop()
        samples = samples4
        start = first_sound(samples)
        check("the held key started its sound", start is not None)
        if start is not None:
            check("once: the half-second sound was not restarted while the key was held",
                  peak(samples, start + 0.7, start + 1.4) < 0.005, f"{peak(samples, start + 0.7, start + 1.4):.3f}")

        # ---- the number-row hints follow the keyboard layout in use, not the language ----
        many = os.path.join(work, "many")
        os.makedirs(many)
        for i in range(28):
            write_tone(os.path.join(many, f"{i:02d} Cue.wav"), 0.1, 330)
        xenv = dict(os.environ, DISPLAY=display)
        subprocess.run(["setxkbmap", "us"], env=xenv, check=True)
        p = Program(exe, display, os.path.join(work, "Settings7.ini"), os.path.join(work, "run7.raw"), many,
                    env_extra={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        p.xdo("mousemove", "400", "300")
        for _ in range(12):
            p.xdo("click", "5")  # the wheel over the board: down to the number row's buttons
        time.sleep(0.8)

        def board_shot():
            return subprocess.run(["import", "-window", "root", "-crop", "800x330+0+115", "rgb:-"], env=xenv,
                                  capture_output=True, check=True).stdout

        us = board_shot()
        subprocess.run(["setxkbmap", "cz"], env=xenv, check=True)
        time.sleep(1.0)
        cz = board_shot()
        subprocess.run(["setxkbmap", "us"], env=xenv, check=True)
        time.sleep(1.0)
        check("a Czech layout adds the characters beside the number keys' badges", cz != us)
        check("and a US layout takes them away again", board_shot() == us)
        p.stop()

        # ---- the X server goes away (a crashed session, a remote display dropped): the change
        # of the last seconds is written on the way out ----
        settings6 = os.path.join(work, "Settings6.ini")
        p = Program(exe, display, settings6, os.path.join(work, "run6.raw"), show)
        p.click(232, 100 + BAND)
        for _ in range(5):
            p.key(*(["Down"] * 10))
        time.sleep(1.0)
        server.terminate()
        server.wait(timeout=10)
        try:
            rc = p.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            rc = None
            p.proc.kill()
        check("a lost X server ends the program", rc is not None, f"exit status {rc}")
        stored = ini_text(settings6)
        check("and the change made a second before is written", "01 Tón.wav=50" in stored, stored)
    print(f"{harness.passed} passed, {harness.failed} failed")
    return 0 if harness.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
