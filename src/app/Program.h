// Program: the main window with its handlers wired to the real outside services, as the program,
// its screenshot tool and its benchmark all start it.
#pragma once

#include "StartupSound.h"
#include "design/MainWindow.h"
#include "handlers/Form.h"
#include "player/PlayerLauncher.h"
#include "player/RandomSource.h"

#include <memory>

class Program
{
  public:
    explicit Program(std::unique_ptr<StartupSound> sound);

    MainWindow window;
    Form &form() { return m_form; }

  private:
    ProcessPlayerLauncher m_launcher;
    ClockSeededRandom m_random;
    std::unique_ptr<StartupSound> m_sound;
    Form m_form;
};
