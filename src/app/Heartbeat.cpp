// Heartbeat: each new longest gap between ticks is written to the log file, replacing the last.
#include "app/Heartbeat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <memory>

// The timer belongs to `parent` and stops with it.
void startHeartbeatLogFromEnvironment(QObject *parent)
{
    const QString path = qEnvironmentVariable("SKALVOR_HEARTBEAT_LOG");
    if (path.isEmpty())
        return;
    constexpr int tickMs = 20;
    auto *timer = new QTimer(parent);
    timer->setTimerType(Qt::PreciseTimer);
    // Shared pointers, because the tick handler outlives this function and needs the same clock
    // and record each time.
    auto clock = std::make_shared<QElapsedTimer>();
    auto longest = std::make_shared<qint64>(0);
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [path, clock, longest] {
        // Only the delay beyond the interval counts: 135 ms between ticks is a gap of 115, and an
        // early tick is negative and ignored.
        const qint64 gap = clock->restart() - tickMs;
        if (gap <= *longest)
            return;
        *longest = gap;
        QFile log(path);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write("longest-stall-ms " + QByteArray::number(gap) + '\n');
    });
    timer->start(tickMs);
}
