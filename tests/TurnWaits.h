// Waiting for a run's turn in a test, as the window's run does without waiting: the launcher
// says when the turn has come.
#pragma once

#include "player/PlayerLauncher.h"

#include <QTest>
#include <memory>

// True once the launcher's turn has come, within timeoutMs.
inline bool waitForTurn(PlayerLauncher &launcher, int timeoutMs = 30000)
{
    if (launcher.turnHasCome())
        return true;
    auto came = std::make_shared<bool>(false);
    launcher.whenTurnComes([came] { *came = true; });
    return QTest::qWaitFor([&] { return *came; }, timeoutMs);
}

// Starts the line in the run once its turn has come, as the window's run does.
inline Result<void> startInItsTurn(PlayerLauncher &launcher, const CommandLine &line)
{
    if (!waitForTurn(launcher))
        return Error{QStringLiteral("the launcher's turn did not come")};
    return launcher.startInTurn(line);
}
