// BatchRun: marks play whole folder or random play as running for its whole span and ends the run
// on every way out, failures included, telling the launcher the run is over.
#pragma once

#include "handlers/Form.h"
#include "player/PlayerLauncher.h"

class BatchRun
{
  public:
    explicit BatchRun(Form &f) : m_form(f), m_started(!f.modes.batchRunning())
    {
        if (m_started)
            f.modes.batch = BatchMode::Running;
    }
    ~BatchRun()
    {
        if (m_started) {
            m_form.modes.batch = BatchMode::None;
            m_form.launcher.endRun();
        }
    }
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    // False when another run is already going: the click is ignored.
    bool started() const { return m_started; }

  private:
    Form &m_form;
    bool m_started;
};
