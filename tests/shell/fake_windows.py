#!/usr/bin/env python3
"""A stand-in for velmarin-windows that speaks its line protocol on fd 3.

Every line it gets is appended to $FAKE_WINDOWS_LOG, and so is "eof" when
the desktop closes its end. It answers:
  {"open": "main"}           one window open more; "slow" does so after 0.5 s;
                             any other label opens nothing
  {"close": label}           that window gone
  {"event": "call", "payload": text}   asks the desktop {"call": text, "window": 7}
  {"event": "crash"}         ends at once with status 3
  {"event": "stubborn"}      from now on ignores SIGTERM and stays after
                             the desktop closes its end
and reports {"windows": open, "handled": open requests} after each open and
close, as the real one does.
"""
import json
import os
import signal
import sys
import time

channel = os.fdopen(3, "r+b", buffering=0)
try:
    log = open(os.environ["FAKE_WINDOWS_LOG"], "a", buffering=1)
except FileNotFoundError:
    sys.exit(0)  # started as its test ended: the test's folder is gone
open_windows = set()
handled = 0
stubborn = False


def send(message):
    channel.write((json.dumps(message) + "\n").encode())


def report():
    send({"windows": len(open_windows), "handled": handled})


for raw in channel:
    log.write(raw.decode())
    message = json.loads(raw)
    if "open" in message:
        label = message["open"]
        if label == "slow":
            time.sleep(0.5)
        if label in ("main", "slow"):
            open_windows.add(label)
        handled += 1
        report()
    elif "close" in message:
        open_windows.discard(message["close"])
        report()
    elif message.get("event") == "call":
        send({"call": message["payload"], "window": 7})
    elif message.get("event") == "crash":
        sys.exit(3)
    elif message.get("event") == "stubborn":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        stubborn = True
log.write("eof\n")
while stubborn:
    signal.pause()
