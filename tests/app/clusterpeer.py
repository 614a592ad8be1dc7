#!/usr/bin/env python3
"""A phone that sends one text clip to the desktop's local-network listener (docs/protocol.md)
and times the receipt, using the sealing of lanpeers.py.

  clusterpeer.py PORT PAIRING_JSON cluster BYTES LETTER
      The text is LETTER followed by combining acute accents (U+0301, two bytes each) up to
      about BYTES bytes of UTF-8: a single user-perceived character.
  clusterpeer.py PORT PAIRING_JSON text TEXT
      The text as given.
With TEXT_OUT set, the text sent is also written to that file. Prints "accepted MILLISECONDS"
(from connecting to the receipt), "refused" or "no receipt"; exits 0 only when accepted.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lanpeers  # noqa: E402


def main():
    port, pairing = int(sys.argv[1]), json.loads(sys.argv[2])
    if sys.argv[3] == "cluster":
        size, letter = int(sys.argv[4]), sys.argv[5]
        text = letter + "\u0301" * ((size - len(letter.encode())) // 2)
    elif sys.argv[3] == "text":
        text = sys.argv[4]
    else:
        sys.exit(__doc__)
    if os.environ.get("TEXT_OUT"):
        with open(os.environ["TEXT_OUT"], "w", encoding="utf-8") as f:
            f.write(text)
    packet, key = lanpeers.seal_clip(pairing, text)
    started = time.monotonic()
    status = lanpeers.deliver(port, packet, key)
    elapsed = round((time.monotonic() - started) * 1000)
    if status == 1:
        print(f"accepted {elapsed}")
        return 0
    print({0: "refused", None: "no receipt"}[status])
    return 1


if __name__ == "__main__":
    sys.exit(main())
