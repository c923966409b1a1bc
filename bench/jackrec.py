#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 Ozvenka developers
"""Records one JACK output port as raw 32-bit float to stdout, as the port plays it, until
killed: the JACK counterpart of `parec --raw` for bench/glitch.py.

    /usr/bin/python3 bench/jackrec.py CLIENT:PORT     (Debian's python3-jack-client)

Waits for the port to appear (the program may register it after this starts)."""
import queue
import sys
import time

import jack

source = sys.argv[1]
client = jack.Client("ozv-rec", no_start_server=True)
port = client.inports.register("in")
blocks = queue.Queue()


@client.set_process_callback
def process(frames):
    blocks.put(bytes(port.get_buffer()))


client.activate()
while True:
    try:
        client.connect(source, port)
        break
    except jack.JackError:
        time.sleep(0.05)
out = sys.stdout.buffer
while True:
    out.write(blocks.get())
    out.flush()
