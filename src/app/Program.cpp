// Program: builds the window and hands its handlers the real outside services.
#include "Program.h"

#include "EventWiring.h"
#include "controls/EventBoundary.h"
#include "design/DesignFont.h"

#include <QFileInfo>

Program::Program(std::unique_ptr<StartupSound> sound)
    : m_sound(std::move(sound)),
      m_form{{},         window.controls(),
             m_launcher, m_random,
             *m_sound,   [](const QString &path) { return QFileInfo(path).isFile(); },
             {},         false,
             {},         {}}
{
    DesignFont::installSubstitutes();
    // A player that fails after it started shows the reason it gave, as other notices are shown.
    m_launcher.setFailureNotice([](const QString &notice) { notify(notice); });
    wireEvents(m_form);
}
