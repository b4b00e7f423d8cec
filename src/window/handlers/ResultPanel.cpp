#include "handlers/ResultPanel.h"

#include "controls/VbColour.h"
#include "design/Controls.h"
#include "handlers/Form.h"

void showResultPanel(Form &f, ResultPanelMode mode)
{
    ListBox &panel = *f.c.resultPanel;
    f.modes.resultPanel = mode;
    panel.setForeColor(mode == ResultPanelMode::ExclusionEditor ? VbColour::red
                                                                : Controls::resultPanelColour);
    panel.setVisible(mode != ResultPanelMode::Hidden);
}

bool inExclusionMode(const Form &f)
{
    return f.modes.resultPanel == ResultPanelMode::ExclusionEditor;
}
