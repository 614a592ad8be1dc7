#!/usr/bin/env python3
"""Writes one live history record into a Wrenmantle history sync folder, following
docs/history-folder.md and nothing else.

usage: write_history_record.py FOLDER ID TEXT CREATED_AT_SECONDS_SINCE_2001 DEVICE
"""
import base64
import json
import os
import sys
import tempfile
import uuid


def create_without_replacing(path, data):
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(prefix=".", dir=folder)
    try:
        os.fchmod(fd, 0o600)
        os.write(fd, data)
        os.fsync(fd)
    finally:
        os.close(fd)
    try:
        os.link(temporary, path)  # never replaces an existing file
    finally:
        os.unlink(temporary)


folder, entry_id, text, created_at, device = sys.argv[1:6]
entry_id = entry_id.upper()
zone = os.path.join(folder, "WrenmantleHistory")
os.makedirs(zone, mode=0o700, exist_ok=True)

payload = json.dumps({
    "id": entry_id,
    "createdAt": float(created_at),
    "sourceDevice": device,
    "items": [{"kind": "text", "name": "text", "typeIdentifier": "public.utf8-plain-text",
               "data": base64.b64encode(text.encode("utf-8")).decode("ascii")}],
}, separators=(",", ":")).encode("utf-8")
asset = "%s-%s.asset" % (entry_id, str(uuid.uuid4()).upper())
create_without_replacing(os.path.join(zone, asset), payload)

record = {
    "recordType": "ClipboardHistory",
    "recordName": entry_id,
    "changeTag": str(uuid.uuid4()).upper(),
    "fields": {
        "payload": {"asset": asset},
        "createdAt": {"date": float(created_at)},
        "byteCount": {"int64": len(payload)},
        "deleted": {"int64": 0},
    },
}
create_without_replacing(os.path.join(zone, entry_id + ".record.json"),
                         json.dumps(record, indent=4).encode("utf-8"))
