#!/usr/bin/env python3
"""Peers of the desktop's local-network listener, written from docs/protocol.md alone.

  lanpeers.py attack PORT READY_FILE
      32 idle connections (4 from 127.0.0.1, 4 from each of 127.0.0.2 to 127.0.0.8) and one
      sender that trickles its length a byte at a time. Each reconnects when it is closed. Writes
      READY_FILE once all are connected; stops and closes everything on SIGTERM.
  lanpeers.py halfclose PORT PAIRING_JSON TEXT
      Seals TEXT as a clip packet, sends the frame, shuts down its writing side and checks the
      receipt. Prints "accepted", "refused" or "no receipt" and exits 0 only for "accepted".
"""
import base64
import datetime
import hashlib
import hmac
import json
import os
import selectors
import signal
import socket
import struct
import sys
import time
import uuid

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

REFERENCE = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)


def attack(port, ready_file):
    sources = ["127.0.0.1"] * 4 + [f"127.0.0.{n}" for n in range(2, 9) for _ in range(4)]
    selector = selectors.DefaultSelector()
    header = struct.pack(">I", 1000)
    stopping = False

    def stop(*_):
        nonlocal stopping
        stopping = True

    signal.signal(signal.SIGTERM, stop)

    def connect(source, trickle):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ, {"source": source, "trickle": trickle, "sent": 0})

    for source in sources:
        connect(source, False)
    connect("127.0.0.9", True)
    with open(ready_file, "w") as f:
        f.write("ready\n")

    last_trickle = time.monotonic()
    while not stopping:
        for key, _ in selector.select(timeout=0.2):
            try:
                data = key.fileobj.recv(64)
            except ConnectionError:
                data = b""
            if data:
                continue
            # Closed by the listener: come back (after a breath, to keep the machine usable).
            selector.unregister(key.fileobj)
            key.fileobj.close()
            time.sleep(0.05)
            try:
                connect(key.data["source"], key.data["trickle"])
            except OSError:
                pass
        if time.monotonic() - last_trickle >= 2:
            last_trickle = time.monotonic()
            for key in list(selector.get_map().values()):
                if key.data["trickle"] and key.data["sent"] < 3:
                    try:
                        key.fileobj.send(header[key.data["sent"]:key.data["sent"] + 1])
                        key.data["sent"] += 1
                    except OSError:
                        pass
    for key in list(selector.get_map().values()):
        key.fileobj.close()


def seal_clip(pairing, text):
    key = base64.b64decode(pairing["encryptionKey"])
    clip_id = str(uuid.uuid4()).upper()
    now = datetime.datetime.now(datetime.timezone.utc)
    clip = {
        "id": clip_id,
        "createdAt": round((now - REFERENCE).total_seconds(), 3),
        "sourceDevice": "lanpeers",
        "items": [{"kind": "text", "name": "Text", "typeIdentifier": "public.utf8-plain-text",
                   "data": base64.b64encode(text.encode()).decode()}],
    }
    nonce = os.urandom(12)
    aad = ("v1" + pairing["channelID"] + "|" + clip_id).encode()
    sealed = nonce + AESGCM(key).encrypt(nonce, json.dumps(clip).encode(), aad)
    packet = {"version": 1, "channelID": pairing["channelID"], "clipID": clip_id,
              "sealed": base64.b64encode(sealed).decode()}
    return json.dumps(packet, separators=(",", ":")).encode(), key


def receipt_status(packet, key, reply):
    if len(reply) != 33:
        return None
    receipt_key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None,
                       info=b"wrenmantle-receipt-v1").derive(key)
    message = hashlib.sha256(packet).digest() + reply[:1]
    tag = hmac.new(receipt_key, message, hashlib.sha256).digest()
    if not hmac.compare_digest(tag, reply[1:]):
        return None
    return reply[0]


def halfclose(port, pairing_json, text):
    pairing = json.loads(pairing_json)
    packet, key = seal_clip(pairing, text)
    s = socket.create_connection(("127.0.0.1", port), timeout=12)
    s.sendall(struct.pack(">I", len(packet)) + packet)
    s.shutdown(socket.SHUT_WR)
    reply = b""
    while len(reply) < 33:
        chunk = s.recv(33 - len(reply))
        if not chunk:
            break
        reply += chunk
    s.close()
    status = receipt_status(packet, key, reply)
    print({1: "accepted", 0: "refused", None: "no receipt"}[status])
    return 0 if status == 1 else 1


if __name__ == "__main__":
    if sys.argv[1] == "attack":
        attack(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "halfclose":
        sys.exit(halfclose(int(sys.argv[2]), sys.argv[3], sys.argv[4]))
    else:
        sys.exit(__doc__)
