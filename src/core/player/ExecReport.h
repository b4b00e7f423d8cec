// ExecReport: the pipe through which skalvor-exec tells whether it became the player. Its end
// closes on a successful exec; a failed one writes its errno first. Read on the event thread as
// it comes, so that nothing waits for an exec that hangs.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class ExecReport
{
  public:
    // Makes the pipe; without one (out of descriptors) childEnd() is -1.
    ExecReport();
    ~ExecReport();
    ExecReport(const ExecReport &) = delete;
    ExecReport &operator=(const ExecReport &) = delete;

    // The end skalvor-exec writes to, -1 once closed or when there is no pipe.
    int childEnd() const { return m_childEnd; }
    // In the started child, before exec (async-signal-safe): keeps childEnd open across the
    // exec of skalvor-exec, which closes it again on its own exec.
    static void keepInChild(int childEnd);
    // skalvor-exec has been started with its copy: Skalvor lets go of its own, so that the pipe
    // closes when the exec does; `settled` is called once, on the event thread, with 0 once the
    // exec has succeeded or the errno of its failure.
    void watch(std::function<void(int error)> settled);

  private:
    void readWaiting();

    int m_readEnd = -1;
    int m_childEnd = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::function<void(int)> m_settled;
};
