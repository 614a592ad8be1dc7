#!/usr/bin/env python3
"""Asks the X server for a round trip every 10 ms, as any other program on the desktop would, and
prints the longest wait in milliseconds when it ends (on SIGTERM or SIGINT, or after SECONDS).
A program that holds the X server makes this wait as long as it holds it. Prints "started" once
it answers SIGTERM and has had its first answer.

    x11_round_trips.py [SECONDS]
"""
import ctypes
import signal
import sys
import time

xcb = ctypes.CDLL("libxcb.so.1")
xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
xcb.xcb_get_input_focus.restype = ctypes.c_uint  # the cookie: one sequence number
xcb.xcb_get_input_focus.argtypes = [ctypes.c_void_p]
xcb.xcb_get_input_focus_reply.restype = ctypes.c_void_p
xcb.xcb_get_input_focus_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
libc = ctypes.CDLL("libc.so.6")
libc.free.argtypes = [ctypes.c_void_p]

connection = xcb.xcb_connect(None, None)
if xcb.xcb_connection_has_error(connection):
    sys.exit("x11_round_trips: cannot reach the X server")

stop = False


def end(*_):
    global stop
    stop = True


signal.signal(signal.SIGTERM, end)
signal.signal(signal.SIGINT, end)
until = time.monotonic() + float(sys.argv[1]) if len(sys.argv) > 1 else None
longest = 0.0
count = 0
started = False
while not stop and (until is None or time.monotonic() < until):
    asked = time.monotonic()
    reply = xcb.xcb_get_input_focus_reply(connection, xcb.xcb_get_input_focus(connection), None)
    if not reply:
        sys.exit("x11_round_trips: the X server connection broke")
    libc.free(reply)
    longest = max(longest, time.monotonic() - asked)
    count += 1
    if not started:
        print("started", flush=True)
        started = True
    time.sleep(0.01)
print("longest wait %d ms over %d round trips" % (round(longest * 1000), count), flush=True)
