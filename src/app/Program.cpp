// Program: builds the window and hands its handlers the real outside services.
#include "app/Program.h"

#include "app/EventWiring.h"
#include "controls/EventBoundary.h"
#include "design/DesignFont.h"

#include <QFileInfo>

Program::Program()
    : m_form{{},         {},       window.controls(),
             m_launcher, m_random, [](const QString &path) { return QFileInfo(path).isFile(); },
             {},         {},       {},
             {},         {},       {},
             {},         {},       {},
             {},         {},       {},
             {}}
{
    DesignFont::installSubstitutes();
    // A player that fails after it started shows the reason it gave, as other notices are shown;
    // the player's own words come first (skalvor-player begins with its reason), so a notice
    // too long for the caption keeps its start.
    m_launcher.setFailureNotice(
        [](const QString &notice) { notify(notice, HandlerFailure::Cut::AtTheEnd); });
    wireEvents(m_form);
}
