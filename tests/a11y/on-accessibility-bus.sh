#!/usr/bin/env bash
# on-accessibility-bus.sh COMMAND...: runs COMMAND on a private X display and D-Bus session with
# the accessibility bus switched on, as it is while a screen reader runs, so that Qt sends its
# accessibility events and AT-SPI clients can read the window.
set -euo pipefail
if [ -z "${SKALVOR_ON_A11Y_BUS:-}" ]; then
    export SKALVOR_ON_A11Y_BUS=1
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
