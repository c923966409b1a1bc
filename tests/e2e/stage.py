# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""The harness's stage for the end-to-end tests and the benches: a real X server with two
monitors (harness.start_x) on a free display and a work folder, and whatever else the run
starts (sound servers, programs, mounts), ended together, last started first, however the run
ends.

    with Stage("ozv-latency-") as stage:
        stage.later(sound.stop)
        ...stage.display, stage.work...
"""
import os
import shutil
import tempfile

import harness as e2e


class Stage:
    def __init__(self, prefix, first_display=97, work=None):
        """`work`: a folder the run made already, removed with the stage. OZV_E2E_DISPLAY
        names the display to use."""
        self.display = os.environ.get("OZV_E2E_DISPLAY") or next(
            f":{n}" for n in range(first_display, first_display + 150) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.work = work or tempfile.mkdtemp(prefix=prefix)
        self._ends = []
        try:
            self.server, self._xwork = e2e.start_x(self.display)
        except BaseException:
            shutil.rmtree(self.work, ignore_errors=True)
            raise

    def later(self, end):
        """Calls `end` when the stage ends (before the X server goes); returns it."""
        self._ends.append(end)
        return end

    def close(self):
        for end in reversed(self._ends):
            try:
                end()
            except Exception as e:  # one part that fails to end must not keep the rest running
                print(f"stage: {end} did not end cleanly: {e}")
        self._ends.clear()
        self.server.terminate()
        self.server.wait(timeout=10)
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(self._xwork, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
