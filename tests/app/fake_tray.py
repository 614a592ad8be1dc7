#!/usr/bin/env python3
"""A tray for the test session, as a desktop panel offers one: the StatusNotifierWatcher on the
session bus with a host registered, so that a program started afterwards puts its tray icon
there. Prints "ready" once it holds its name, then "item NAME" for each icon that registers (NAME
is the bus name to call the icon's org.kde.StatusNotifierItem methods on, at /StatusNotifierItem).
Runs until killed.

  fake_tray.py
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
PATH = "/StatusNotifierWatcher"
items = []


def called(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        # An icon names its bus name, or only its object path on the caller's name.
        name = parameters.unpack()[0]
        if name.startswith("/"):
            name = sender
        items.append(name)
        print("item %s" % name, flush=True)
        connection.emit_signal(None, PATH, interface, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (name,)))
    invocation.return_value(None)


def property_of(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def acquired(connection, name):
        print("ready", flush=True)

    def lost(connection, name):
        print("could not take %s" % name, file=sys.stderr, flush=True)
        loop.quit()

    def bus_acquired(connection, name):
        connection.register_object(PATH, node.interfaces[0], called, property_of, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                     Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
