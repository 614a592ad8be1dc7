#!/usr/bin/env python3
"""Peers of the desktop's local-network listener, written from docs/protocol.md alone.

  lanpeers.py attack PORT READY_FILE
      32 idle connections (4 from 127.0.0.1, 4 from each of 127.0.0.2 to 127.0.0.8) and one
      sender that trickles its length a byte at a time. Each reconnects when it is closed. Writes
      READY_FILE once all are connected; stops and closes everything on SIGTERM.
  lanpeers.py halfclose PORT PAIRING_JSON TEXT
      Seals TEXT as a clip packet, sends the frame, shuts down its writing side and checks the
      receipt. Prints "accepted", "refused" or "no receipt" and exits 0 only for "accepted".
  lanpeers.py phone PORT_FILE PAIRING_JSON OUTBOX_FILE STOP_FILE CLIPS
      A phone with an outbox kept in OUTBOX_FILE (every clip it made, and whether the desktop
      confirmed it): it makes up to CLIPS text clips, one about every half second until
      STOP_FILE exists, and sends every unconfirmed one, oldest first, to the port written in
      PORT_FILE (read again before each connection), resending each with its own id until a
      receipt of status 1 comes. One receipt in ten is dropped as if lost on the way, so that
      clip is sent again. Ends once STOP_FILE exists and every clip is confirmed.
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


def seal_clip(pairing, text, clip_id=None, created_at=None):
    key = base64.b64decode(pairing["encryptionKey"])
    clip_id = clip_id or str(uuid.uuid4()).upper()
    if created_at is None:
        now = datetime.datetime.now(datetime.timezone.utc)
        created_at = round((now - REFERENCE).total_seconds(), 3)
    clip = {
        "id": clip_id,
        "createdAt": created_at,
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


def deliver(port, packet, key, half_close=False):
    """The receipt status of one delivery (1, 0), or None without a valid receipt."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=12) as s:
            s.sendall(struct.pack(">I", len(packet)) + packet)
            if half_close:
                s.shutdown(socket.SHUT_WR)
            reply = b""
            while len(reply) < 33:
                chunk = s.recv(33 - len(reply))
                if not chunk:
                    break
                reply += chunk
    except OSError:
        return None
    return receipt_status(packet, key, reply)


def phone(port_file, pairing_json, outbox_file, stop_file, most):
    pairing = json.loads(pairing_json)
    name = os.path.splitext(os.path.basename(outbox_file))[0]
    outbox = []

    def keep():
        with open(outbox_file + ".tmp", "w") as f:
            json.dump(outbox, f)
        os.replace(outbox_file + ".tmp", outbox_file)

    keep()
    next_clip = time.monotonic()
    while True:
        stopping = os.path.exists(stop_file)
        if not stopping and len(outbox) < most and time.monotonic() >= next_clip:
            now = datetime.datetime.now(datetime.timezone.utc)
            # Kept before it is sent: a clip the phone made is never forgotten.
            outbox.append({"id": str(uuid.uuid4()).upper(),
                           "createdAt": round((now - REFERENCE).total_seconds(), 3),
                           "text": f"{name} clip {len(outbox) + 1}", "confirmed": False})
            keep()
            next_clip = time.monotonic() + 0.3 + 0.4 * (os.urandom(1)[0] / 255)
        waiting = [clip for clip in outbox if not clip["confirmed"]]
        if stopping and not waiting:
            return 0
        for clip in waiting:
            try:
                with open(port_file) as f:
                    port = int(f.read().strip())
            except (OSError, ValueError):
                break
            packet, key = seal_clip(pairing, clip["text"], clip["id"], clip["createdAt"])
            if deliver(port, packet, key) != 1:
                break
            if os.urandom(1)[0] < 26:
                continue  # the receipt is lost on the way: sent again on the next round
            clip["confirmed"] = True
            keep()
        time.sleep(0.05)


def halfclose(port, pairing_json, text):
    pairing = json.loads(pairing_json)
    packet, key = seal_clip(pairing, text)
    status = deliver(port, packet, key, half_close=True)
    print({1: "accepted", 0: "refused", None: "no receipt"}[status])
    return 0 if status == 1 else 1


if __name__ == "__main__":
    if sys.argv[1] == "attack":
        attack(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "phone":
        sys.exit(phone(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])))
    elif sys.argv[1] == "halfclose":
        sys.exit(halfclose(int(sys.argv[2]), sys.argv[3], sys.argv[4]))
    else:
        sys.exit(__doc__)
