#!/usr/bin/env python3
"""org.a11y.Bus on the session bus that DBUS_SESSION_BUS_ADDRESS names, answering with
the address of an accessibility bus that runs elsewhere: what the desktop's bus launcher
puts on a session bus, for programs there to find their accessibility bus through.

The tests give their programs session buses of their own, while the driver reads the
accessible trees on one accessibility bus for the whole run; Qt finds that bus only
through the session bus (the AT_SPI_BUS_ADDRESS and X root ways are seen before its
bridge listens, and lost). Says "ready" on standard output once the name is owned; ends
with its session bus, or on SIGTERM.

Usage: accessibility_bus_name.py ACCESSIBILITY-BUS-ADDRESS
"""
import signal
import sys

from gi.repository import Gio, GLib

NAME = "org.a11y.Bus"
PATH = "/org/a11y/bus"
INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg name="address" type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>
"""


def main():
    address = sys.argv[1]
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *_: loop.quit())

    def call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (address,)))

    def get(connection, sender, path, interface, name):
        # Enabled, so that Qt connects without being told to in its environment.
        return GLib.Variant("b", name == "IsEnabled")

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    bus.register_object(PATH, node.interfaces[0], call, None, None)
    bus.register_object(PATH, node.interfaces[1], None, get, None)

    owned = []

    def acquired(connection, name):
        owned.append(name)
        print("ready", flush=True)

    def lost(connection, name):
        if not owned:
            sys.exit("accessibility_bus_name: another program owns %s" % NAME)
        loop.quit()  # the session bus has ended

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
