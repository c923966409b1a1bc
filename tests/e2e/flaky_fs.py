#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""A FUSE file system that serves a folder and misbehaves on command, as a USB stick or a
network share does: reads of chosen files hang (until told to stop) or fail with EIO, every
read is slowed down, or the listing hangs.

    flaky_fs.py BACKING MOUNTPOINT CONTROL

CONTROL is a JSON file, read again whenever it changes:
    {"hang": ["name.wav"], "eio": ["name.wav"], "slow_ms": [50, 200], "hang_list": true}
Reads bypass the page cache (direct_io), so every read of the program reaches this process.
Runs in the foreground until unmounted (fusermount -u MOUNTPOINT).

Needs Debian's python3-fusepy (run with /usr/bin/python3).
"""
import errno
import json
import os
import random
import sys
import threading
import time

import fusepy


class Control:
    def __init__(self, path):
        self.path, self.stamp, self.state = path, None, {}
        self.lock = threading.Lock()

    def get(self):
        try:
            stamp = os.stat(self.path).st_mtime_ns
        except FileNotFoundError:
            return {}
        with self.lock:
            if stamp != self.stamp:
                try:
                    with open(self.path) as f:
                        self.state = json.load(f)
                    self.stamp = stamp
                except (OSError, ValueError):
                    pass  # half written: the next call reads it again
            return self.state


class FlakyFs(fusepy.Operations):
    def __init__(self, backing, control):
        self.backing, self.control = backing, control

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _wait_while(self, key, name=None):
        while True:
            state = self.control.get()
            value = state.get(key)
            if not value or (name is not None and name not in value):
                return
            time.sleep(0.05)

    def _slow(self):
        slow = self.control.get().get("slow_ms")
        if slow:
            time.sleep(random.uniform(slow[0], slow[1]) / 1000.0)

    def getattr(self, path, fh=None):
        if path != "/":
            self._wait_while("hang_list")
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        return {k: getattr(st, k) for k in ("st_mode", "st_size", "st_mtime", "st_atime", "st_ctime",
                                               "st_nlink", "st_uid", "st_gid")}

    def readdir(self, path, fh):
        self._wait_while("hang_list")
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        name = os.path.basename(path)
        if name in (self.control.get().get("eio") or []):
            raise fusepy.FuseOSError(errno.EIO)
        self._wait_while("hang", name)
        self._slow()
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self.backing)
        return {k: getattr(st, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                               "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}


def main():
    backing, mountpoint, control = sys.argv[1:4]
    fusepy.FUSE(FlakyFs(os.path.abspath(backing), Control(control)), mountpoint, foreground=True,
                nothreads=False, direct_io=True, ro=True)


if __name__ == "__main__":
    main()
