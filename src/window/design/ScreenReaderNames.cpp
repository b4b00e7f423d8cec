/*
 * Gives the main window's controls the names, roles and actions that a screen reader works with.
 * Lists and the search box get a fixed name, while labels and pictures that act as buttons are
 * described with a press that runs the control's own click or press. The callbacks keep references
 * to the controls, so these must outlive the descriptions.
 */
#include "design/ScreenReaderNames.h"

#include "controls/AccessibleControl.h"
#include "design/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>

namespace {

void describeLabelButton(Label &label)
{
    // The caption without the spaces that place it on the bitmap.
    AccessibleControl::describe(label.widget(),
                                {.role = QAccessible::Button,
                                 .name = [&label] { return label.Caption().simplified(); },
                                 .press = [&label] { label.click(); }});
}

void describePictureButton(PictureBox &picture, const QString &name)
{
    // A picture has no caption to read, so its name is fixed here and the description carries only
    // role and press.
    picture.widget()->setAccessibleName(name);
    AccessibleControl::describe(
        picture.widget(), {.role = QAccessible::Button, .press = [&picture] { picture.press(); }});
}

} // namespace

void nameForScreenReaders(Controls &c)
{
    c.artistList->widget()->setAccessibleName(QStringLiteral("Artists"));
    c.trackList->list().widget()->setAccessibleName(QStringLiteral("Tracks"));
    c.resultPanel->widget()->setAccessibleName(QStringLiteral("Search results"));
    c.searchBox->widget()->setAccessibleName(QStringLiteral("Find"));

    describeLabelButton(*c.searchButton);
    describeLabelButton(*c.playlistToggle);
    describeLabelButton(*c.excludeButton);
    describePictureButton(*c.playFolderButton, QStringLiteral("Play whole folder"));
    describePictureButton(*c.randomPlayButton, QStringLiteral("Random play"));

    // The knob is pressed through the caption on it, which steps the count.
    Label &count = *c.pickCountCaption;
    PictureBox &knob = *c.pickCountKnob;
    knob.pressedFromKeyboard = [&count] { count.click(); };
    // The caption is where the count is read from: name, value and setValue all parse or quote it,
    // and a caption that is no number counts as 0. A wanted count the knob never shows ends after
    // five presses instead of looping on.
    AccessibleControl::describe(
        knob.widget(),
        {.role = QAccessible::Dial,
         .name = [&count] { return QStringLiteral("Tracks to draw: %1").arg(count.Caption()); },
         .press = [&knob] { knob.press(); },
         .value = [&count] { return count.Caption().toInt(); },
         .setValue =
             [&knob, &count](int wanted) {
                 // The knob only steps round its counts: once round at most.
                 for (int step = 0; step < 5 && count.Caption().toInt() != wanted; ++step)
                     knob.press();
             },
         .minimum = 1,
         .maximum = 20});
    // The dial already speaks the count, so the caption would repeat it.
    AccessibleControl::hide(count.widget());

    for (ListBox *column : c.countColumns())
        AccessibleControl::hide(column->widget());
}
