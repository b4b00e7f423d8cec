#!/usr/bin/python3
# fake-mpris-player.py: a stand-in MPRIS2 player on the session bus for the bridge's tests. It
# keeps its track list in memory, appends each call it takes to LOG and writes the list, one
# path a line, to LOG.list after every change.
#
# usage: fake-mpris-player.py NAME MODE LOG
#   MODE list:   HasTrackList is true; OpenUri plays the track alone, AddTrack adds after a track
#        nolist: HasTrackList is false and there is no TrackList interface
#        deaf:   HasTrackList is true, but OpenUri and AddTrack change nothing
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

name, mode, log = sys.argv[1:4]
NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack"

ROOT = """<interface name="org.mpris.MediaPlayer2">
  <method name="Quit"/><method name="Raise"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
</interface>"""
PLAYER = """<interface name="org.mpris.MediaPlayer2.Player">
  <method name="OpenUri"><arg type="s" direction="in"/></method>
  <method name="Play"/><method name="Stop"/><method name="Next"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="PlaybackStatus" type="s" access="read"/>
</interface>"""
TRACK_LIST = """<interface name="org.mpris.MediaPlayer2.TrackList">
  <method name="AddTrack">
    <arg type="s" direction="in"/><arg type="o" direction="in"/><arg type="b" direction="in"/>
  </method>
  <method name="GetTracksMetadata">
    <arg type="ao" direction="in"/><arg type="aa{sv}" direction="out"/>
  </method>
  <property name="Tracks" type="ao" access="read"/>
</interface>"""
interfaces = [ROOT, PLAYER] + ([] if mode == "nolist" else [TRACK_LIST])
node = Gio.DBusNodeInfo.new_for_xml("<node>%s</node>" % "".join(interfaces))

tracks = []  # (id, uri)
current = None
serial = 0
loop = GLib.MainLoop()


def note(line):
    with open(log, "a", encoding="utf-8") as out:
        out.write(line + "\n")


def save_list():
    with open(log + ".list", "w", encoding="utf-8") as out:
        for _, uri in tracks:
            out.write(GLib.filename_from_uri(uri)[0] + "\n")


def new_track(uri):
    global serial
    serial += 1
    return ("/org/skalvor/fake/track/%d" % serial, uri)


def metadata(track):
    if track is None:
        return {}
    return {"mpris:trackid": GLib.Variant("o", track[0]), "xesam:url": GLib.Variant("s", track[1])}


def on_call(connection, sender, path, interface, method, params, invocation):
    global current, tracks
    if method == "OpenUri":
        uri = params.unpack()[0]
        note("OpenUri " + GLib.filename_from_uri(uri)[0])
        if mode != "deaf":
            tracks = [new_track(uri)]
            current = tracks[0]
            save_list()
    elif method == "AddTrack":
        uri, after, _ = params.unpack()
        note("AddTrack %s after %s" % (GLib.filename_from_uri(uri)[0], after))
        if mode != "deaf":
            ids = [t[0] for t in tracks]
            at = 0 if after == NO_TRACK else ids.index(after) + 1
            tracks.insert(at, new_track(uri))
            save_list()
    elif method == "GetTracksMetadata":
        wanted = params.unpack()[0]
        found = [metadata(t) for t in tracks if t[0] in wanted]
        invocation.return_value(GLib.Variant("(aa{sv})", (found,)))
        return
    elif method == "Quit":
        loop.quit()
    invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "HasTrackList":
        return GLib.Variant("b", mode != "nolist")
    if prop == "Identity":
        return GLib.Variant("s", "Skalvor test player")
    if prop == "Metadata":
        return GLib.Variant("a{sv}", metadata(current))
    if prop == "PlaybackStatus":
        return GLib.Variant("s", "Stopped" if current is None else "Playing")
    if prop == "Tracks":
        return GLib.Variant("ao", [t[0] for t in tracks])
    return None


def on_bus(connection, _name):
    for info in node.interfaces:
        connection.register_object("/org/mpris/MediaPlayer2", info, on_call, on_get, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.mpris.MediaPlayer2." + name,
                 Gio.BusNameOwnerFlags.NONE, on_bus, None, lambda *_: loop.quit())
loop.run()
