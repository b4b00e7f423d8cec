// Heartbeat: a timer that notes the longest time the event thread went without running it, for
// tests that check the window never freezes while the library hangs. Started only when the
// environment names a file for it (SKALVOR_HEARTBEAT_LOG).
#pragma once

class QObject;

void startHeartbeatLogFromEnvironment(QObject *parent);
