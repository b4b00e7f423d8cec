#!/usr/bin/python3
# close-window.py WINDOW_ID: asks an X window to close as a window manager's close button does
# (WM_DELETE_WINDOW), for X servers the tests run without a window manager.
import sys

from Xlib import X, display, protocol

shown = display.Display()
window = shown.create_resource_object("window", int(sys.argv[1]))
protocols = shown.intern_atom("WM_PROTOCOLS")
delete = shown.intern_atom("WM_DELETE_WINDOW")
request = protocol.event.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(request, event_mask=X.NoEventMask)
shown.flush()
