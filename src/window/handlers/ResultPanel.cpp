/*
 * Switches the result panel between hidden, search results and the exclusion list: the mode is
 * stored on the form, and the list's colour, visibility and accessible name are derived from it in
 * the same call.
 */
#include "handlers/ResultPanel.h"

#include "controls/AccessibleControl.h"
#include "controls/VbColour.h"
#include "design/Controls.h"
#include "handlers/Form.h"

#include <QListView>

void showResultPanel(Form &f, ResultPanelMode mode)
{
    ListBox &panel = *f.c.resultPanel;
    // Stored before announceChanges runs, so whatever is checked by the mode then finds the new
    // one.
    f.modes.resultPanel = mode;
    panel.setForeColor(mode == ResultPanelMode::ExclusionEditor ? VbColour::red
                                                                : Controls::resultPanelColour);
    panel.setVisible(mode != ResultPanelMode::Hidden);
    panel.widget()->setAccessibleName(mode == ResultPanelMode::ExclusionEditor
                                          ? QStringLiteral("Exclusion list")
                                          : QStringLiteral("Search results"));
    AccessibleControl::announceChanges(); // the exclusion editor's button is checked by its mode
}

bool inExclusionMode(const Form &f)
{
    return f.modes.resultPanel == ResultPanelMode::ExclusionEditor;
}
