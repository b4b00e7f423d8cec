#include "Program.h"

#include "EventWiring.h"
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
    wireEvents(m_form);
}
