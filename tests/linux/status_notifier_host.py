#!/usr/bin/env python3
"""A StatusNotifierWatcher with a host registered on it, on the session bus that
DBUS_SESSION_BUS_ADDRESS names: what a KDE or GNOME (AppIndicator) panel puts on the
bus for programs to show their tray icons through. It owns org.kde.StatusNotifierWatcher,
keeps the items programs register and drops each one whose owner leaves the bus or
withdraws its name, and says "ready" on standard output once a program can find it.

Clicking an item, as a panel does, is the test's part: it calls the item's Activate,
ContextMenu or SecondaryActivate itself (see StatusNotifierBus in the end-to-end test).
Ends on SIGTERM.
"""
import os
import signal
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    def __init__(self, bus):
        self.bus = bus
        self.items = {}  # "bus-name/path" -> the bus name whose leaving drops it
        self.hosts = set()
        self.loop = GLib.MainLoop()
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", info, self.call, self.get, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self.owner_changed)

    def emit(self, name, parameters=None):
        self.bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, name, parameters)

    def call(self, bus, sender, path, interface, method, parameters, invocation):
        service = parameters.unpack()[0]
        if method == "RegisterStatusNotifierItem":
            # An item names either its bus name (the object is then at /StatusNotifierItem)
            # or its object path on the caller's connection.
            if service.startswith("/"):
                owner, key = sender, sender + service
            else:
                owner, key = service, service + "/StatusNotifierItem"
            if key not in self.items:
                self.items[key] = owner
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
        else:
            self.hosts.add(service)
            self.emit("StatusNotifierHostRegistered")
        invocation.return_value(None)

    def get(self, bus, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", sorted(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", bool(self.hosts))
        return GLib.Variant("i", 0)

    def owner_changed(self, bus, sender, path, interface, signal_name, parameters):
        name, _, new_owner = parameters.unpack()
        if new_owner:
            return
        for key, owner in list(self.items.items()):
            if owner == name:
                del self.items[key]
                self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (key,)))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus)

    def acquired(connection, name):
        # The panel's host: its own name, registered with the watcher as panels do.
        host = "org.kde.StatusNotifierHost-%d" % os.getpid()
        Gio.bus_own_name_on_connection(bus, host, Gio.BusNameOwnerFlags.NONE, None, None)
        watcher.hosts.add(host)
        watcher.emit("StatusNotifierHostRegistered")
        print("ready", flush=True)

    def lost(connection, name):
        sys.exit("status_notifier_host: another program owns %s" % WATCHER)

    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, watcher.loop.quit)
    watcher.loop.run()


if __name__ == "__main__":
    main()
