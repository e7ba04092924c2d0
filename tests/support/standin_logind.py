#!/usr/bin/python3
# Stands in for systemd-logind on a private bus (the one DBUS_SYSTEM_BUS_ADDRESS
# names), as much as the screensaver daemon's systemd helper needs: the
# manager's Inhibit, answered with a file descriptor that the caller holds
# for as long as it wants the inhibition. Prints "ready" once the name is
# owned.
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        reading, writing = os.pipe()
        held.append(reading)
        return dbus.types.UnixFd(writing)


held = []
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
name = dbus.service.BusName("org.freedesktop.login1", bus)
manager = Manager(bus, "/org/freedesktop/login1")
print("ready", flush=True)
GLib.MainLoop().run()
