// CommandStderr: a started command's stderr, through a pipe that Skalvor reads as it is written,
// keeping only its end. A command that runs on and writes on holds no more than that, in Skalvor
// or anywhere else (a file would grow for as long as it runs).
#pragma once

#include "player/OutputTail.h"

#include <QByteArray>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

class CommandStderr
{
  public:
    // Makes the pipe; without one (out of descriptors) the command keeps Skalvor's stderr.
    CommandStderr();
    ~CommandStderr();
    CommandStderr(const CommandStderr &) = delete;
    CommandStderr &operator=(const CommandStderr &) = delete;

    // The command's end of the pipe, for adoptInChild; -1 once closed or when there is no pipe.
    int childEnd() const { return m_childEnd; }
    // In the started child, before exec (async-signal-safe): makes childEnd its stderr and
    // ignores SIGPIPE, so that once the pipe has no reader (Skalvor has gone, or the command has
    // ended and left a process behind that writes on) its writes fail instead of ending it.
    static void adoptInChild(int childEnd);
    // The command has started: Skalvor lets go of its end, so only the command holds it.
    void closeChildEnd();
    // The command has ended: reads what it left in the pipe, stops reading and returns the end
    // of all it wrote, at most OutputTail::defaultCapacity bytes.
    QByteArray finish();
    // What is held of it now.
    const OutputTail &tail() const { return m_tail; }
    // The memory that the stderr of every command still read holds in this program.
    static qsizetype bytesHeldByAll();

  private:
    // One read of what waits in the pipe: the bytes read, 0 at its end, -1 when nothing is
    // there for now.
    ssize_t readWaiting();
    void stopReading();

    int m_readEnd = -1;
    int m_childEnd = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    OutputTail m_tail;
};
