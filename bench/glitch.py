#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""Unbroken sound, end to end, on each sound server: a 1 kHz tone started by its key in the real
program, recorded from the server's sink, and every discontinuity in it counted; the same file
played by the server's own player as the control in the same run; each idle and with both cores
busy (two busy loops). Also key to first sound on each server, and the idle CPU of the program
and of the server with the show open and nothing playing.

    bench/glitch.py OZVENKA [--seconds 60] [--servers pulseaudio,pipewire,pipewire-pulse,jack]
                            [--presses 10] [--no-load]

Servers, each a private one started here (OZV_WITH_SOUND_SERVER=all scripts/install-deps.sh):
    pulseaudio       PulseAudio with a null sink; the program through libpulse
    pipewire         PipeWire with a null sink (and WirePlumber); the program through libpipewire
    pipewire-pulse   the same PipeWire, the program through its PulseAudio layer
    jack             jackd with the dummy driver at 128 frames; the program through libjack;
                     recorded, and the control played, by bench/JackTone.cpp (built beside the
                     program), native clients that do no more than copy a period

A discontinuity: a pure tone obeys x[n-1] + x[n+1] = 2 cos(w) x[n]; a sample that breaks it by
more than a tenth of the tone's level (a hole, a jump) starts one, and breaks closer than 10 ms
to it count as the same. Targets: 0 idle; loaded, no more than the control. Key to sound: median
at most 12 ms on PulseAudio and PipeWire, at most 6 ms on JACK; worst at most the median plus
one period plus 5 ms. Idle CPU at most 0.5 % of a core each (the server's own before the
program starts is printed beside it). Prints the tables and
"N passed, N failed".
"""
import argparse
import collections
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
sys.path.insert(0, here)
import harness as e2e  # noqa: E402  (the X server and the program)
import recording  # noqa: E402  (what the sink plays)
import xkeys  # noqa: E402  (keys from one X connection)

RATE = recording.RATE
TONE = 1000.0
LEVEL = 0.5


def write_tone(path, seconds):
    recording.write_sine(path, seconds, TONE, LEVEL)


def discontinuities(samples, skip=0.1):
    """Breaks of the tone in `samples` (mono float at RATE), from its onset plus `skip` seconds to
    its end less `skip`."""
    # The loudest sample of each 10 ms block: one sample every 480 would read a 1 kHz tone at
    # the same phase every time, and near its zero crossing would miss it altogether.
    loud = [i for i in range(0, len(samples), 480) if max(map(abs, samples[i:i + 480])) > LEVEL / 4]
    if not loud:
        return None
    # The tone's extent: from the first loud block to the last one.
    first = next(i for i in range(len(samples)) if abs(samples[i]) > LEVEL / 2)
    last = loud[-1]
    k = 2 * math.cos(2 * math.pi * TONE / RATE)
    lo, hi = first + int(skip * RATE), last - int(skip * RATE)
    count, last_break = 0, -RATE
    threshold = LEVEL / 10
    for n in range(max(lo, 1), min(hi, len(samples) - 1)):
        if abs(samples[n - 1] + samples[n + 1] - k * samples[n]) > threshold:
            if n - last_break > RATE // 100:
                count += 1
            last_break = n
    return count


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return 0.0


def cpu_percent(pids, seconds=10):
    """The share of a core each of `pids` uses over the next `seconds` (0 for a pid of None)."""
    t0, before = time.monotonic(), [cpu_seconds(pid) for pid in pids]
    time.sleep(seconds)
    dt = time.monotonic() - t0
    return tuple(100 * (cpu_seconds(pid) - b) / dt for pid, b in zip(pids, before))


def pidof(name, env_dir):
    """The pid of a server process named `name` started for this run (its XDG_RUNTIME_DIR)."""
    out = subprocess.run(["pgrep", "-x", name], capture_output=True, text=True).stdout.split()
    for pid in out:
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if env_dir.encode() in f.read():
                    return int(pid)
        except OSError:
            pass
    return None


class Server:
    """A private sound server of one kind, its recorder and its own player."""

    def __init__(self, kind, work, jack_tool=None):
        self.kind = kind
        self.jack_tool = jack_tool  # bench/JackTone.cpp: the JACK recorder and control player
        self.dir = os.path.join(work, f"run-{kind}")
        os.makedirs(self.dir, mode=0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, PIPEWIRE_RUNTIME_DIR=self.dir,
                        PULSE_RUNTIME_PATH=os.path.join(self.dir, "pulse"), JACK_DEFAULT_SERVER=f"ozv{os.getpid()}")
        self.env.pop("SDL_AUDIODRIVER", None)
        self.procs = []
        self.log = os.path.join(self.dir, "server.log")
        getattr(self, "_start_" + kind.replace("-", "_"))()

    def _spawn(self, args, log=None, **kw):
        out = open(log, "w") if log else subprocess.DEVNULL
        p = subprocess.Popen(args, env=self.env, stdout=out, stderr=subprocess.STDOUT if log else out, **kw)
        self.procs.append(p)
        return p

    def _start_pulseaudio(self):
        subprocess.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "--realtime=true",
                        "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=stage",
                        "--load=module-always-sink"], env=self.env, check=True)
        time.sleep(1)
        self.server_pid = pidof("pulseaudio", self.dir)
        self.program_env = {"OZV_AUDIO_BACKEND": "pulseaudio"}

    def _start_pipewire(self):
        conf = os.path.join(self.dir, "pipewire.conf")
        with open(conf, "w") as f:
            f.write(PIPEWIRE_CONF)
        self._spawn(["pipewire", "-c", conf])
        time.sleep(0.5)
        self._spawn(["dbus-run-session", "--", "wireplumber"])  # it needs a session bus
        self._spawn(["pipewire-pulse"])
        time.sleep(3)
        self.server_pid = self.procs[0].pid
        self.program_env = {"OZV_AUDIO_BACKEND": ""}  # the automatic choice must find PipeWire

    def _start_pipewire_pulse(self):
        self._start_pipewire()
        self.program_env = {"OZV_AUDIO_BACKEND": "pulseaudio"}

    def _start_jack(self):
        # Its log names the client that was late at each xrun ("client = X was not finished").
        self._spawn(["jackd", "--no-realtime" if os.environ.get("OZV_JACK_NO_RT") else "-R", "-d", "dummy",
                     "-r", str(RATE), "-p", "128"], log=self.log)
        time.sleep(1.5)
        self.server_pid = self.procs[0].pid
        self.program_env = {"OZV_AUDIO_BACKEND": ""}  # the automatic choice must find JACK

    def log_mark(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def late_clients(self, since):
        """JACK: how often each client was late (and in which state) since `since` in its log."""
        if not os.path.exists(self.log):
            return {}
        with open(self.log, errors="replace") as f:
            f.seek(since)
            found = re.findall(r"client = (.+?) was not finished, state = (\w+)", f.read())
        return dict(collections.Counter(f"{name} ({state})" for name, state in found))

    def keep_running(self):
        """PipeWire suspends a sink that nothing plays to, and its monitor then records nothing
        to time against: a stream of silence keeps it running while we record."""
        if not self.kind.startswith("pipewire"):
            return None
        return subprocess.Popen(["pacat", "-d", "stage", "--format=s16le", "--rate=48000", "--channels=2",
                                 "--latency-msec=40"], env=self.env, stdin=open("/dev/zero", "rb"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def recorder(self, latency_ms=2, port="Ozvenka:out_L"):
        """Small chunks time the key presses; the long recordings take larger ones, so that the
        recorder does not drive the sink at its own 2 ms."""
        if self.kind == "jack":
            return recording.Recorder([self.jack_tool, "record", port], self.env, realtime=True)
        return recording.Recorder(["parec", "-d", "stage.monitor", "--format=float32le", "--channels=1",
                                   f"--rate={RATE}", "--raw", f"--latency-msec={latency_ms}"], self.env, realtime=True)

    def control(self, path, seconds, matched=False):
        """The server's own player on the same file; returns its discontinuities. `matched`: at
        the latency the program starts at (PulseAudio 21 ms queued, PipeWire 256 frames), not at
        the player's default (paplay: 2 s queued), so a break the server causes at that latency
        is told from one of ours."""
        if self.kind == "jack":
            # A JACK client runs at the server's period whatever it is: the simplest native
            # client, playing the tone, is the control and the matched control at once.
            if matched:
                return None
            rec = self.recorder(port="ozv-tone:out")
            subprocess.run([self.jack_tool, "play", str(seconds + 0.5)], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rec.stop()
            return discontinuities(rec.samples())
        rec = self.recorder(latency_ms=50)
        if self.kind == "pipewire":
            player = ["pw-play", "--target", "stage"] + (["--latency=256"] if matched else []) + [path]
        else:
            player = ["paplay", "-d", "stage"] + (["--latency-msec=21"] if matched else []) + [path]
        p = subprocess.Popen(player, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds + 1.0)
        p.terminate()
        p.wait(timeout=5)
        rec.stop()
        return discontinuities(rec.samples())

    def stop(self):
        if self.kind == "pulseaudio":
            subprocess.run(["pulseaudio", "--kill"], env=self.env)
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        time.sleep(0.5)


PIPEWIRE_CONF = """
context.properties = { core.daemon = true  core.name = pipewire-0  default.clock.rate = 48000
  default.clock.quantum = 1024  default.clock.min-quantum = 32  default.clock.max-quantum = 2048
  support.dbus = false  module.x11.bell = false }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert  support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-rt  args = { nice.level = -11  rt.prio = 88 }  flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-access  args = { } }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-session-manager }
]
context.objects = [
  { factory = spa-node-factory  args = { factory.name = support.node.driver  node.name = Dummy-Driver
      node.group = pipewire.dummy  priority.driver = 20000 } }
  { factory = adapter  args = { factory.name = support.null-audio-sink  node.name = stage
      node.description = Stage  media.class = Audio/Sink  audio.position = [ FL FR ]
      monitor.channel-volumes = true  node.driver = true  priority.driver = 30000  priority.session = 30000 } }
]
"""


def busy_loops(n=2):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(n)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ozvenka")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--servers", default="pulseaudio,pipewire,pipewire-pulse,jack")
    ap.add_argument("--presses", type=int, default=10)
    ap.add_argument("--no-load", action="store_true", help="skip the runs with both cores busy")
    args = ap.parse_args()
    exe = os.path.abspath(args.ozvenka)
    # Built beside the program (the build's bench/ folder).
    jack_tool = os.path.join(os.path.dirname(os.path.dirname(exe)), "bench", "ozv_jack_tone")
    if "jack" in args.servers.split(",") and not os.access(jack_tool, os.X_OK):
        sys.exit(f"glitch.py: {jack_tool} is not built (cmake -DOZV_BENCH=ON)")
    display = next(f":{n}" for n in range(160, 250) if not os.path.exists(f"/tmp/.X{n}-lock"))
    xserver, xwork = e2e.start_x(display)
    work = tempfile.mkdtemp(prefix="ozv-glitch-")
    rows = []  # (server, condition, ours, control, matched control)
    latency = {}  # server -> [ms], from silence
    latency_playing = {}  # server -> [ms], while another sound plays
    cpu = {}  # server -> (program %, server %)
    alone = {}  # server -> the server's % with no client of ours
    jack_peer = None  # (jack_thru %, server %) beside it
    stats = {}  # server -> the program's own count line
    try:
        show = os.path.join(work, "show")
        os.makedirs(show)
        tone = os.path.join(show, "01 Tón.wav")
        write_tone(tone, args.seconds + 5)
        recording.write_click(os.path.join(show, "02 Klik.wav"), 0.5)
        # A quiet bed under the clicks: the stream is running, so a start waits for the queue.
        recording.write_sine(os.path.join(show, "03 Podklad.wav"), 4 * args.presses + 10, 440, 0.03)
        settings = os.path.join(work, "Settings.ini")
        with open(settings, "wb") as f:  # no fades: a second press stops at once
            f.write(f"\ufeff[{show}]\r\n01 Tón.wav.Fade=0\r\n02 Klik.wav.Fade=0\r\n03 Podklad.wav.Fade=0\r\n"
                    .encode("utf-8"))
        for kind in args.servers.split(","):
            server = Server(kind, work, jack_tool)
            try:
                # The server's own idle cost, before the program is there: what it costs for us
                # is the difference (a JACK server runs its period with no client at all).
                time.sleep(2)
                (alone[kind],) = cpu_percent([server.server_pid])
                if kind == "jack":
                    # A JACK client of the simplest kind beside it (jack_thru copies its inputs
                    # to its outputs): what any client costs itself and the server here.
                    peer = subprocess.Popen(["jack_thru"], env=server.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    time.sleep(2)
                    jack_peer = cpu_percent([peer.pid, server.server_pid])
                    peer.terminate()
                    peer.wait(timeout=10)
                loads = [False] if args.no_load else [False, True]
                for loaded in loads:
                    busy = busy_loops() if loaded else []
                    try:
                        errlog = open(os.path.join(work, f"{kind}-{loaded}.err"), "w")
                        p = e2e.Program(exe, display, settings, os.path.join(work, "unused.raw"), show, audio=None,
                                        cwd=show, env_extra=dict(server.program_env, XDG_RUNTIME_DIR=server.dir,
                                                                 PIPEWIRE_RUNTIME_DIR=server.dir,
                                                                 JACK_DEFAULT_SERVER=server.env["JACK_DEFAULT_SERVER"],
                                                                 OZV_AUDIO_STATS="1", OZV_DEBUG="1"),
                                        stderr=errlog)
                        keys = xkeys.XKeys(display)
                        if not loaded:
                            # Idle CPU: the show open, nothing playing (after the start-up check).
                            time.sleep(3)
                            cpu[kind] = cpu_percent([p.proc.pid, server.server_pid])
                            # Key to sound: the click, from silence each time (the stream stopped).
                            keeper = server.keep_running()
                            time.sleep(0.5)
                            rec = server.recorder()
                            lat, lat_playing = [], []
                            for bed in (False, True):
                                if bed:
                                    keys.key("e")  # the quiet bed: the stream runs from now on
                                    time.sleep(1.0)
                                for _ in range(args.presses):
                                    t = time.monotonic()
                                    keys.press_handled("w")
                                    keys.up("w")
                                    time.sleep(0.3)
                                    keys.key("w")
                                    time.sleep(1.7)  # long enough for the stream to stop for silence
                                    x = rec.onset_after(t)
                                    if x is not None:
                                        (lat_playing if bed else lat).append(x * 1000)
                                if bed:
                                    keys.key("e")
                            latency_playing[kind] = lat_playing
                            rec.stop()
                            if keeper:
                                keeper.kill()
                            latency[kind] = lat
                        rec = server.recorder(latency_ms=50)
                        time.sleep(0.3)
                        mark = server.log_mark()
                        keys.key("q")
                        time.sleep(args.seconds)
                        keys.key("q")
                        time.sleep(0.3)
                        rec.stop()
                        ours = discontinuities(rec.samples())
                        late = server.late_clients(mark)
                        p.stop()
                        errlog.close()
                        with open(errlog.name) as f:
                            stats[(kind, loaded)] = " ".join(
                                line.strip() for line in f if line.startswith("ozvenka: audio"))
                        if late:
                            stats[(kind, loaded)] += f" | late in the tone, by the server's log: {late}"
                        mark = server.log_mark()
                        control = server.control(tone, args.seconds)
                        control_late = server.late_clients(mark)
                        matched = server.control(tone, args.seconds, matched=True)
                        if control_late:
                            stats[(kind, loaded)] += f" | the control late: {control_late}"
                        rows.append((kind, "both cores busy" if loaded else "idle", ours, control, matched))
                    finally:
                        for b in busy:
                            b.kill()
            finally:
                server.stop()
    finally:
        xserver.terminate()
        xserver.wait(timeout=10)
        print("work:", work) if os.environ.get("OZV_KEEP") else shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(xwork, ignore_errors=True)

    passed = failed = 0

    def check(name, ok):
        nonlocal passed, failed
        passed, failed = passed + bool(ok), failed + (not ok)
        print(("ok     " if ok else "FAILED ") + name)

    print(f"discontinuities in {args.seconds:.0f} s of a 1 kHz tone")
    print("(control: the server's player at its default latency; matched: at the program's;\n"
          " on JACK the control is the simplest native client playing the tone, at the one period)")
    print(f"{'server':<16} {'condition':<16} {'Ozvenka':>8} {'control':>8} {'matched':>8}   program's own count")
    for kind, cond, ours, control, matched in rows:
        print(f"{kind:<16} {cond:<16} {str(ours):>8} {str(control):>8} {str(matched):>8}   "
              f"{stats.get((kind, cond != 'idle'), '')}")
    for title, table in (("from silence (the stream stopped)", latency),
                         ("while another sound plays", latency_playing)):
        print(f"key to first sound, ms, {title}")
        for kind, lat in table.items():
            if lat:
                print(f"{kind:<16} median {statistics.median(lat):6.1f}  worst {max(lat):6.1f}  "
                      f"heard {len(lat)}/{args.presses}")
            else:
                print(f"{kind:<16} not heard")
    print("idle CPU with the show open, % of a core")
    for kind, (ours, srv) in cpu.items():
        print(f"{kind:<16} Ozvenka {ours:5.2f}  server {srv:5.2f}  (server alone {alone.get(kind, 0):5.2f})")
    if jack_peer:
        print(f"{'jack_thru':<16} client  {jack_peer[0]:5.2f}  server {jack_peer[1]:5.2f}  (the simplest JACK client)")

    for kind, cond, ours, control, _ in rows:
        if cond == "idle":
            check(f"{kind}: no discontinuity idle", ours == 0)
        else:
            check(f"{kind}: loaded, no more discontinuities than the control",
                  ours is not None and ours <= (control if control is not None else 0))
    for title, table in (("from silence", latency), ("while playing", latency_playing)):
        for kind, lat in table.items():
            limit = 6 if kind == "jack" else 12
            check(f"{kind}, {title}: every press heard", len(lat) == args.presses)
            if lat:
                # The worst may exceed the median by one period (when the press came) and 5 ms.
                period = {"jack": 128}.get(kind, 256) / RATE * 1000
                check(f"{kind}, {title}: median key to sound at most {limit} ms", statistics.median(lat) <= limit)
                check(f"{kind}, {title}: worst at most the median plus a period plus 5 ms",
                      max(lat) <= statistics.median(lat) + period + 5)
    for kind, (ours, srv) in cpu.items():
        check(f"{kind}: idle CPU at most 0.5 % each", ours <= 0.5 and srv <= 0.5)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
