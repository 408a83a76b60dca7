#!/usr/bin/python3
"""padquery.py APP WINDOW TEXT: a screen reader's question to the program, over AT-SPI.

Walks the accessibility tree as an assistive tool does (the registry's applications, the one
named APP, its window named WINDOW) to the object there whose description contains TEXT: the
pad, whichever object speaks for it and whatever it is named. Prints "ready ROLE NAME", then for
each line "query WORDS" read from stdin asks that object for its description once, over D-Bus
with no cache in between, and prints "answered MS yes|no FIRSTLINE" (whether the description
contains WORDS) or "unanswered MS WHY". Needs the session bus of the program, with the
accessibility bus enabled.
"""
import sys
import time

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
REPLY_TIMEOUT_MS = 10000


def bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, REPLY_TIMEOUT_MS, None)[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(a11y, node, interface, method, args, reply):
    return a11y.call_sync(node[0], node[1], interface, method, args, GLib.VariantType(reply),
                          Gio.DBusCallFlags.NONE, REPLY_TIMEOUT_MS, None)


def prop(a11y, node, name):
    return call(a11y, node, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (ACCESSIBLE, name)),
                "(v)")[0]


def children(a11y, node):
    return [tuple(child) for child in call(a11y, node, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]]


def find(a11y, node, test, depth=0):
    if test(node):
        return node
    if depth > 30:
        return None
    for child in children(a11y, node):
        found = find(a11y, child, test, depth + 1)
        if found:
            return found
    return None


def main():
    app_name, window_name, text = sys.argv[1:4]
    a11y = bus()
    registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    apps = [app for app in children(a11y, registry) if prop(a11y, app, "Name") == app_name]
    if not apps:
        print("unready: no application named %s" % app_name, flush=True)
        return 1
    windows = [w for w in children(a11y, apps[0]) if prop(a11y, w, "Name") == window_name]
    if not windows:
        print("unready: %s has no window named %s" % (app_name, window_name), flush=True)
        return 1
    pad = find(a11y, windows[0], lambda node: text in prop(a11y, node, "Description"))
    if not pad:
        print("unready: nothing in %s is described with %s" % (window_name, text), flush=True)
        return 1
    role = call(a11y, pad, ACCESSIBLE, "GetRoleName", None, "(s)")[0]
    print("ready %s %s" % (role.replace(" ", "-"), prop(a11y, pad, "Name")), flush=True)
    for line in sys.stdin:
        command, _, words = line.rstrip("\n").partition(" ")
        if command != "query":
            continue
        start = time.monotonic()
        try:
            description = prop(a11y, pad, "Description")
        except GLib.Error as error:
            print("unanswered %d %s" % ((time.monotonic() - start) * 1000, error.message), flush=True)
            continue
        took = (time.monotonic() - start) * 1000
        print("answered %d %s %s" % (took, "yes" if words in description else "no", description.split("\n")[0]),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
