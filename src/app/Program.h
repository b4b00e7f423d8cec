// Program: the main window with its handlers wired to the real outside services, as the program,
// its screenshot tool and its benchmark all start it.
#pragma once

#include "design/MainWindow.h"
#include "handlers/Form.h"
#include "player/PlayerLauncher.h"
#include "player/RandomSource.h"

class Program
{
  public:
    Program();

    MainWindow window;
    Form &form() { return m_form; }

  private:
    ProcessPlayerLauncher m_launcher;
    ClockSeededRandom m_random;
    Form m_form;
};
