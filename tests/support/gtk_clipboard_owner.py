# Copies its standard input (UTF-8 text) as every GTK 3 program does (Gtk.Clipboard.set_text)
# and serves it until another program takes the clipboard. Prints "owning" once the X server
# reports it the clipboard's owner, and "lost" when another program took it, then ends.
#   /usr/bin/python3 gtk_clipboard_owner.py <TEXT
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

text = sys.stdin.buffer.read().decode("utf-8")
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
ours = None


def owner_changed(_clipboard, event):
    # The first change reported is our own taking of the clipboard.
    global ours
    owner = event.owner.get_xid() if event.owner else None
    if ours is None and owner is not None:
        ours = owner
        print("owning", flush=True)
    elif owner != ours:
        print("lost", flush=True)
        Gtk.main_quit()


clipboard.connect("owner-change", owner_changed)
clipboard.set_text(text, len(text.encode("utf-8")))
Gtk.main()
