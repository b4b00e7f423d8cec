// MainWindow: the window "Skalvor" built to its fixed design; it owns the controls.
#pragma once

#include "design/Controls.h"

#include <QWidget>
#include <functional>
#include <vector>

class MainWindow : public QWidget
{
  public:
    MainWindow();

    Controls &controls() { return m_controls; }

    // Design units: 15 twips make one pixel at 100 % scale.
    static int twips(int value) { return qRound(value / 15.0); }
    static QRect twipsRect(int left, int top, int width, int height)
    {
        return {twips(left), twips(top), twips(width), twips(height)};
    }

    // Runs when the window is closed; ends the program.
    std::function<void()> closed;

  protected:
    void closeEvent(QCloseEvent *event) override;
    // Tab skips a control that another lies over.
    bool focusNextPrevChild(bool next) override;

  private:
    void buildDesign();

    Controls m_controls;
    std::vector<QWidget *> m_tabStops;
};
