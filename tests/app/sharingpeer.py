#!/usr/bin/env python3
"""A second client of the sharing service, written from docs/sharing.md alone: it seals a file
for a friend (manifest and chunks), uploads it and commits it, and it lists what an identity
sent or received with the names its manifests carry. For end-to-end scripts against the fake
sharing service on 127.0.0.1.

    sharingpeer.py ORIGIN send IDENTITY PEER FILE [NAME]
    sharingpeer.py ORIGIN list IDENTITY PEER

IDENTITY is a JSON file {"user": {...}, "token": ..., "privateKey": Base64}, PEER the JSON of
the friend's public record {"id", "username", "displayName", "publicKey"}. `send` prints the new
message's id; `list` prints one line per message: "inbox" or "outbox", a tab, the file name
(or "?" when the manifest does not open).
"""
import base64
import hashlib
import json
import math
import os
import sys
import urllib.request
import uuid

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

CHUNK = 4_194_304
PAIR_LABEL = b"wrenmantle-sharing-v1"


def pair_key(private_b64, peer_public_b64, message_id):
    private = X25519PrivateKey.from_private_bytes(base64.b64decode(private_b64, validate=True))
    peer = base64.b64decode(peer_public_b64, validate=True)
    if len(peer) != 32:
        raise SystemExit("the peer's public key is not 32 bytes")
    secret = private.exchange(X25519PublicKey.from_public_bytes(peer))
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=message_id.encode(),
                info=PAIR_LABEL).derive(secret)


def seal(key, plaintext, context):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, plaintext, context.encode())


def open_box(key, box, context):
    return AESGCM(key).decrypt(box[:12], box[12:], context.encode())


class Service:
    def __init__(self, origin, token):
        if not origin.startswith(("http://127.0.0.1:", "http://[::1]:")):
            raise SystemExit("only a service on this computer: " + origin)
        self.root = origin.rstrip("/") + "/v2/"
        self.token = token

    def call(self, method, path, body=None, content_type="application/json", headers=None):
        data = body if isinstance(body, bytes) or body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.root + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.token)
        if data is not None:
            request.add_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            request.add_header(name, value)
        with urllib.request.urlopen(request, timeout=30) as reply:
            text = reply.read()
        return json.loads(text) if text else None


def send(service, identity, peer, path, name):
    with open(path, "rb") as f:
        data = f.read()
    message_id = str(uuid.uuid4())
    key = pair_key(identity["privateKey"], peer["publicKey"], message_id)
    manifest = {"name": name, "byteCount": len(data), "typeIdentifier": "public.data"}
    box = seal(key, json.dumps(manifest).encode(), "manifest/" + message_id)
    chunk_count = 1 if not data else math.ceil(len(data) / CHUNK)
    service.call("POST", "messages", {
        "id": message_id, "recipientID": peer["id"],
        "encryptedManifest": base64.b64encode(box).decode(),
        "byteCount": len(data), "chunkCount": chunk_count})
    for index in range(chunk_count):
        sealed = seal(key, data[index * CHUNK:(index + 1) * CHUNK],
                      f"chunk/{message_id}/{index}")
        service.call("PUT", f"messages/{message_id}/chunks/{index}", sealed,
                     "application/octet-stream",
                     {"X-Chunk-SHA256": hashlib.sha256(sealed).hexdigest()})
    service.call("POST", f"messages/{message_id}/commit", {})
    print(message_id)


def listing(service, identity, peer):
    page = service.call("GET", "messages")
    for box_name in ("inbox", "outbox"):
        for message in page.get(box_name, []):
            try:
                key = pair_key(identity["privateKey"], peer["publicKey"], message["id"])
                plain = open_box(key, base64.b64decode(message["encryptedManifest"]),
                                 "manifest/" + message["id"])
                name = json.loads(plain)["name"]
            except Exception:  # another peer's message, or a box that does not open
                name = "?"
            print(f"{box_name}\t{name}")


def main(argv):
    if len(argv) < 5 or argv[2] not in ("send", "list"):
        raise SystemExit(__doc__)
    origin, command = argv[1], argv[2]
    with open(argv[3]) as f:
        identity = json.load(f)
    with open(argv[4]) as f:
        peer = json.load(f)
    service = Service(origin, identity["token"])
    if command == "send":
        path = argv[5]
        send(service, identity, peer, path, argv[6] if len(argv) > 6 else os.path.basename(path))
    else:
        listing(service, identity, peer)


if __name__ == "__main__":
    main(sys.argv)
