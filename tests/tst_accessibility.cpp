// The window as a screen reader sees it: names and roles through Qt's accessibility interfaces, the
// press actions of the label and picture buttons, the knob's value, the artist rows with their
// counts, what is left out of the tree, and what is announced.
#include "FormFixture.h"
#include "handlers/ResultPanel.h"
#include "handlers/StatusCaption.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

QAccessibleInterface *of(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

QString nameOf(QWidget *widget)
{
    return of(widget)->text(QAccessible::Name);
}

void press(QWidget *widget)
{
    QAccessibleActionInterface *actions = of(widget)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

// Every interface reachable from `root` by its children, depth first.
void walk(QAccessibleInterface *root, QList<QAccessibleInterface *> &out)
{
    out << root;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        QVERIFY2(child, qPrintable(QStringLiteral("child %1 of %2 is missing")
                                       .arg(i)
                                       .arg(root->text(QAccessible::Name))));
        QCOMPARE(child->parent()->object(), root->object());
        QCOMPARE(root->indexOfChild(child), i);
        walk(child, out);
    }
}

// Accessibility events as a screen reader would receive them.
struct EventLog
{
    struct Event
    {
        QAccessible::Event type;
        QObject *object;
        int child;
        QAccessible::State changed;
    };
    static inline std::vector<Event> *current = nullptr;
    std::vector<Event> events;

    EventLog()
    {
        current = &events;
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            QAccessible::State changed;
            if (event->type() == QAccessible::StateChanged)
                changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
            current->push_back({event->type(), event->object(), event->child(), changed});
        });
    }
    // Qt sends events only where the platform has accessibility and a screen reader may listen:
    // on X with the accessibility bus, not on the offscreen platform.
    static bool canListen()
    {
        if (QGuiApplication::platformName() == "offscreen")
            return false;
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    }
    ~EventLog()
    {
        QAccessible::installUpdateHandler(nullptr);
        current = nullptr;
    }
    int count(QAccessible::Event type, QObject *object) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event &e) {
            return e.type == type && e.object == object;
        }));
    }
};

void makeLibrary(TestLibrary &library)
{
    library.addFiles({"ABBA/SOS.mp3", "ABBA/Waterloo.mp3", "ABBA/Gold/Fernando.mp3",
                      "ABBA/Arrival/Dancing Queen.mp3", "Blue/love you.mp3", "Zappa/z.mp3"});
    library.buildCatalogue();
    library.writeIni();
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

  private slots:
    void everyControlHasAPlainNameAndItsRole()
    {
        StartedLibrary f(makeLibrary);
        const struct
        {
            QWidget *widget;
            QString name;
            QAccessible::Role role;
        } controls[] = {
            {f.c.artistList->widget(), "Artists", QAccessible::List},
            {f.c.trackList->list().widget(), "Tracks", QAccessible::List},
            {f.c.resultPanel->widget(), "Search results", QAccessible::List},
            {f.c.searchBox->widget(), "Find", QAccessible::EditableText},
            {f.c.searchButton->widget(), "Search !", QAccessible::Button},
            // Checkable: read as check boxes, so that their state is said.
            {f.c.playlistToggle->widget(), "Playlist on / off", QAccessible::CheckBox},
            {f.c.excludeButton->widget(), "Exclude", QAccessible::CheckBox},
            {f.c.playFolderButton->widget(), "Play whole folder", QAccessible::Button},
            {f.c.randomPlayButton->widget(), "Random play", QAccessible::Button},
            {f.c.pickCountKnob->widget(), "Tracks to draw: 1", QAccessible::Dial},
            {f.c.letterButtons[0], "A", QAccessible::Button},
            {f.c.letterButtons[24], "Y", QAccessible::Button},
        };
        for (const auto &control : controls) {
            QAccessibleInterface *iface = of(control.widget);
            QVERIFY(iface && iface->isValid());
            QCOMPARE(iface->text(QAccessible::Name), control.name);
            QCOMPARE(iface->role(), control.role);
        }
        // The buttons a screen reader cannot otherwise press carry their press action.
        for (QWidget *button :
             QList<QWidget *>{f.c.letterButtons[0], f.c.letterButtons[24],
                              f.c.searchButton->widget(), f.c.playlistToggle->widget(),
                              f.c.excludeButton->widget(), f.c.playFolderButton->widget(),
                              f.c.randomPlayButton->widget(), f.c.pickCountKnob->widget()}) {
            QVERIFY(of(button)->actionInterface());
            QVERIFY(of(button)->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        QVERIFY(of(f.c.playlistToggle->widget())->state().checkable);
        QVERIFY(of(f.c.excludeButton->widget())->state().checkable);
        QVERIFY(!of(f.c.searchButton->widget())->state().checkable);
    }

    // What a screen reader walks: nothing errors, every control that is shown and takes input
    // has a name that is not its design name, and decoration and the count columns are not there.
    void theTreeHoldsNamedControlsAndNoDecoration()
    {
        StartedLibrary f(makeLibrary);
        f.c.searchBox->widget()->setText("love");
        f.c.searchButton->Click(); // the result panel shows
        QVERIFY(f.c.resultPanel->Visible());
        QList<QAccessibleInterface *> tree;
        walk(of(&f.window), tree);
        if (QTest::currentTestFailed())
            return;
        QSet<QObject *> objects;
        for (QAccessibleInterface *iface : tree) {
            objects << iface->object();
            const QAccessible::Role role = iface->role();
            const bool actsOnInput = role == QAccessible::Button || role == QAccessible::List ||
                                     role == QAccessible::EditableText || role == QAccessible::Dial;
            if (!actsOnInput || iface->state().invisible || !iface->object())
                continue;
            const QString name = iface->text(QAccessible::Name);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(iface->object()->objectName()));
            QVERIFY2(name != iface->object()->objectName(), qPrintable(name));
        }
        for (QWidget *hidden : QList<QWidget *>{f.c.songCounts->widget(), f.c.albumCounts->widget(),
                                                f.c.pickCountCaption->widget(),
                                                f.window.findChild<QLabel *>("Image1"),
                                                f.window.findChild<QLabel *>("Image9")}) {
            QVERIFY(hidden);
            QVERIFY2(!objects.contains(hidden), qPrintable(hidden->objectName()));
        }
        for (QWidget *shown :
             QList<QWidget *>{f.c.artistList->widget(), f.c.resultPanel->widget(),
                              f.c.pickCountKnob->widget(), f.c.searchBox->widget()})
            QVERIFY2(objects.contains(shown), qPrintable(shown->objectName()));
    }

    void pressActionsDoWhatAClickDoes()
    {
        StartedLibrary f(makeLibrary);
        // "Search !" shows the hits.
        f.c.searchBox->widget()->setText("love");
        press(f.c.searchButton->widget());
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Blue\\love you.mp3"}));
        QCOMPARE(nameOf(f.c.resultPanel->widget()), QString("Search results"));
        press(f.c.searchButton->widget()); // the same text again hides
        QVERIFY(!f.c.resultPanel->Visible());

        // The exclusion editor's button opens and closes it, checked while it is open.
        press(f.c.excludeButton->widget());
        QVERIFY(inExclusionMode(f.form));
        QVERIFY(of(f.c.excludeButton->widget())->state().checked);
        QCOMPARE(nameOf(f.c.resultPanel->widget()), QString("Exclusion list"));
        press(f.c.excludeButton->widget());
        QVERIFY(!inExclusionMode(f.form));
        QVERIFY(!of(f.c.excludeButton->widget())->state().checked);

        // Playlist mode, checked while on.
        QVERIFY(!of(f.c.playlistToggle->widget())->state().checked);
        press(f.c.playlistToggle->widget());
        QVERIFY(f.form.state.playlistMode);
        QVERIFY(of(f.c.playlistToggle->widget())->state().checked);
        press(f.c.playlistToggle->widget());
        QVERIFY(!f.form.state.playlistMode);

        // The knob steps as a click on its caption does, and says so in its name and value.
        QAccessibleValueInterface *value = of(f.c.pickCountKnob->widget())->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 1);
        press(f.c.pickCountKnob->widget());
        QCOMPARE(f.form.state.pickCount, 2);
        QCOMPARE(value->currentValue().toInt(), 2);
        QCOMPARE(nameOf(f.c.pickCountKnob->widget()), QString("Tracks to draw: 2"));
        value->setCurrentValue(10);
        QCOMPARE(f.form.state.pickCount, 10);
        QCOMPARE(f.c.pickCountCaption->Caption(), QString("10"));
        value->setCurrentValue(3); // not one of its steps: once round, and back where it was
        QCOMPARE(f.form.state.pickCount, 10);

        // The whole folder plays every track of the chosen artist.
        f.c.artistList->setListIndex(rowOf(*f.c.artistList, "ABBA"));
        QTRY_COMPARE(f.c.trackList->ListCount(), 2);
        f.launcher.started.clear();
        press(f.c.playFolderButton->widget());
        QTRY_COMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(f.launcher.started[0].text.endsWith("SOS.mp3\""));
        QVERIFY(f.launcher.started[1].text.endsWith("Waterloo.mp3\""));

        // Random play draws as many tracks as the knob shows, through the recording player.
        f.launcher.started.clear();
        f.random.values = {0.1, 0.2, 0.6, 0.7, 0.3, 0.4, 0.8, 0.9};
        value->setCurrentValue(2);
        QCOMPARE(f.form.state.pickCount, 2);
        press(f.c.randomPlayButton->widget());
        QTRY_COMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(f.failures.isEmpty());
    }

    void theMouseStillDoesWhatItDid()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow(); // no window manager does it on a bare X display
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.c.searchBox->widget()->setFocus();
        QTRY_VERIFY(f.c.searchBox->widget()->hasFocus());
        // A click on a label or picture button runs it and leaves the focus where it was.
        QTest::mouseClick(f.c.playlistToggle->widget(), Qt::LeftButton);
        QVERIFY(f.form.state.playlistMode);
        QVERIFY(f.c.searchBox->widget()->hasFocus());
        QTest::mouseClick(f.c.pickCountCaption->widget(), Qt::LeftButton);
        QCOMPARE(f.form.state.pickCount, 2);
        QVERIFY(f.c.searchBox->widget()->hasFocus());
        // A click on the knob beside its caption does nothing, as before.
        QTest::mouseClick(f.c.pickCountKnob->widget(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(f.form.state.pickCount, 2);
        QTest::mouseClick(f.c.letterButtons[1], Qt::LeftButton);
        QVERIFY(f.c.searchBox->widget()->hasFocus());
        QCOMPARE(f.c.searchBox->Text(), QString("b"));
    }

    void tabFollowsTheWindow()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto stops = [&](bool forward) {
            f.c.searchBox->widget()->setFocus();
            QStringList names;
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                forward ? Qt::NoModifier : Qt::ShiftModifier);
                if (QApplication::focusWidget() == f.c.searchBox->widget())
                    break;
                names << QApplication::focusWidget()->objectName();
            }
            return names;
        };
        const QStringList hidden = {"Label9",   "Command1(0)", "List1",   "filList", "Picture3",
                                    "Picture2", "Picture4",    "Label10", "Label17"};
        QCOMPARE(stops(true), hidden);
        QStringList backwards = hidden;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(stops(false), backwards);

        // The shown result panel takes the place of the track list and the pictures it lies over.
        f.c.searchBox->widget()->setText("love");
        f.c.searchButton->Click();
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(stops(true),
                 QStringList({"Label9", "Command1(0)", "List1", "List3", "Label10", "Label17"}));
    }

    void theSearchBoxHasTheFocusAtStart()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(QApplication::focusWidget(), f.c.searchBox->widget());
    }

    void arrowsMoveWithinTheLetterButtons()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QPushButton *a = f.c.letterButtons[0];
        a->setFocus();
        QTRY_VERIFY(a->hasFocus());
        QTest::keyClick(a, Qt::Key_Down);
        QVERIFY(f.c.letterButtons[1]->hasFocus());
        QTest::keyClick(f.c.letterButtons[1], Qt::Key_Up);
        QTest::keyClick(a, Qt::Key_Up); // the first stays
        QVERIFY(a->hasFocus());
        QTest::keyClick(a, Qt::Key_End);
        QPushButton *y = f.c.letterButtons[24];
        QVERIFY(y->hasFocus());
        QTest::keyClick(y, Qt::Key_Up); // no X between W and Y
        QVERIFY(f.c.letterButtons[22]->hasFocus());
        // The letter last reached is the one stop of the letters, both ways.
        QTest::keyClick(f.c.letterButtons[22], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.c.artistList->widget());
        QTest::keyClick(f.c.artistList->widget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.c.letterButtons[22]);
        QTest::keyClick(f.c.letterButtons[22], Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.c.searchButton->widget());
        // Space on a letter is its click.
        QTest::keyClick(f.c.searchButton->widget(), Qt::Key_Tab);
        QTest::keyClick(f.c.letterButtons[22], Qt::Key_Space);
        QCOMPARE(f.c.searchBox->Text(), QString("w"));
    }

    void keysPressTheFocusedLabelAndPictureButtons()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QWidget *toggle = f.c.playlistToggle->widget();
        toggle->setFocus();
        QTRY_VERIFY(toggle->hasFocus());
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(f.form.state.playlistMode);
        QTest::keyClick(toggle, Qt::Key_Return);
        QVERIFY(!f.form.state.playlistMode);
        // Return in the search box is "Search !".
        f.c.searchBox->widget()->setFocus();
        QTest::keyClicks(f.c.searchBox->widget(), "love");
        QTest::keyClick(f.c.searchBox->widget(), Qt::Key_Return);
        QVERIFY(f.c.resultPanel->Visible());
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Blue\\love you.mp3"}));
        QTest::keyClick(f.c.searchBox->widget(), Qt::Key_Return); // the same text again hides
        QVERIFY(!f.c.resultPanel->Visible());

        QWidget *knob = f.c.pickCountKnob->widget();
        knob->setFocus();
        QTest::keyClick(knob, Qt::Key_Space);
        QCOMPARE(f.form.state.pickCount, 2);
        QTest::keyClick(knob, Qt::Key_Space, Qt::ControlModifier); // not a press
        QCOMPARE(f.form.state.pickCount, 2);
    }

    void aFocusedButtonDrawsItsMark()
    {
        StartedLibrary f(makeLibrary);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QColor mark(0xff, 0xff, 0x80);
        auto marked = [&](QWidget *widget) {
            const QImage drawn = widget->grab().toImage();
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixelColor(x, y) == mark)
                        return true;
            return false;
        };
        for (QWidget *button :
             QList<QWidget *>{f.c.letterButtons[0], f.c.letterButtons[24],
                              f.c.searchButton->widget(), f.c.playlistToggle->widget(),
                              f.c.excludeButton->widget(), f.c.playFolderButton->widget(),
                              f.c.randomPlayButton->widget(), f.c.pickCountKnob->widget()}) {
            f.c.searchBox->widget()->setFocus();
            QVERIFY2(!marked(button), qPrintable(button->objectName()));
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            QVERIFY2(marked(button), qPrintable(button->objectName()));
        }
    }

    void anArtistRowReadsWithItsCounts()
    {
        StartedLibrary f(makeLibrary);
        QAccessibleInterface *list = of(f.c.artistList->widget());
        QAccessibleTableInterface *table = list->tableInterface();
        QVERIFY(table);
        const int abba = rowOf(*f.c.artistList, "ABBA");
        const int blue = rowOf(*f.c.artistList, "Blue");
        QVERIFY(abba >= 0 && blue >= 0);
        // The counts the columns show beside each row.
        const QString abbaSongs = f.c.songCounts->List(abba).trimmed();
        const QString abbaAlbums = f.c.albumCounts->List(abba).trimmed();
        QCOMPARE(abbaSongs, QString("4"));
        QCOMPARE(abbaAlbums, QString("2"));
        QCOMPARE(table->cellAt(abba, 0)->text(QAccessible::Name),
                 QString("ABBA, 4 songs, 2 albums"));
        // One song and no album folder: the singular, and no albums at all, as the column shows.
        QCOMPARE(f.c.albumCounts->List(blue).trimmed(), QString());
        QCOMPARE(table->cellAt(blue, 0)->text(QAccessible::Name), QString("Blue, 1 song"));
        // The track list reads its rows as they are.
        f.c.artistList->setListIndex(abba);
        QTRY_COMPARE(f.c.trackList->ListCount(), 2);
        QCOMPARE(of(f.c.trackList->list().widget())
                     ->tableInterface()
                     ->cellAt(0, 0)
                     ->text(QAccessible::Name),
                 QString("SOS.mp3"));
    }

    void theStatusLineIsReadWhole()
    {
        StartedLibrary f(makeLibrary);
        const QString notice = "The folder " + QString(40, u'x') +
                               " could not be read: " + "the library is not answering.";
        f.c.statusCaption->setCaptionShortened(notice);
        QVERIFY(f.c.statusCaption->Caption() != notice); // shortened on screen
        QCOMPARE(nameOf(f.c.statusCaption->widget()), notice);
        f.c.statusCaption->setCaptionKeepingStart(notice);
        QCOMPARE(nameOf(f.c.statusCaption->widget()), notice);
        f.c.statusCaption->setCaption("ABBA");
        QCOMPARE(nameOf(f.c.statusCaption->widget()), QString("ABBA"));
    }

    // A screen reader does not watch the status line: the count of hits and every notice shown
    // there are read out through a notification, whole, without moving the focus.
    void theStatusLinesNewsIsReadOut()
    {
        StartedLibrary f(makeLibrary);
        QWidget *announcement = f.c.announcement->widget();
        QCOMPARE(of(announcement)->role(), QAccessible::Notification);
        const bool listening = EventLog::canListen();
        EventLog log;
        auto saidSoFar = [&] { return log.count(QAccessible::ObjectShow, announcement); };
        QWidget *focused = QApplication::focusWidget();

        f.c.searchBox->widget()->setText("love");
        press(f.c.searchButton->widget());
        QTRY_COMPARE(f.c.statusCaption->Caption(), QString("Total found: 1"));
        QCOMPARE(nameOf(announcement), QString("Total found: 1"));
        f.c.searchBox->widget()->setText("nothing like it");
        press(f.c.searchButton->widget());
        QTRY_COMPARE(nameOf(announcement), QString("Total found: 0"));

        const QString notice = "Player not installed: " + QString(80, u'x') + " (Debian package x)";
        showNotice(f.c, HandlerFailure{notice, HandlerFailure::Weight::Notice});
        QVERIFY(f.c.statusCaption->Caption() != notice); // shortened on screen
        QCOMPARE(nameOf(announcement), notice);
        if (listening)
            QCOMPARE(saidSoFar(), 3);

        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(announcement->focusPolicy(), Qt::NoFocus);
        QVERIFY(announcement->rect().isEmpty()); // nothing on screen to see or click
    }

    void changesAreAnnounced()
    {
        if (!EventLog::canListen())
            QSKIP("no accessibility on this platform; tst_accessibility_events runs this on X");
        StartedLibrary f(makeLibrary);
        EventLog log;
        QWidget *toggle = f.c.playlistToggle->widget();
        press(toggle);
        QCOMPARE(log.count(QAccessible::StateChanged, toggle), 1);
        QVERIFY(log.events.back().changed.checked || [&] {
            for (const auto &e : log.events)
                if (e.object == toggle && e.changed.checked)
                    return true;
            return false;
        }());
        // A mouse click is announced the same way.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(log.count(QAccessible::StateChanged, toggle), 2);
        // Nothing else changed state.
        QCOMPARE(log.count(QAccessible::StateChanged, f.c.excludeButton->widget()), 0);

        f.c.excludeButton->Click();
        QCOMPARE(log.count(QAccessible::StateChanged, f.c.excludeButton->widget()), 1);
        QVERIFY(log.count(QAccessible::NameChanged, f.c.resultPanel->widget()) >= 1);

        QWidget *knob = f.c.pickCountKnob->widget();
        QTest::mouseClick(f.c.pickCountCaption->widget(), Qt::LeftButton);
        QCOMPARE(log.count(QAccessible::ValueChanged, knob), 1);
        QCOMPARE(log.count(QAccessible::NameChanged, knob), 1);
    }

    // A list moved from code, as the letter buttons and the whole-folder run move them, does not
    // take a screen reader's attention from where the focus is.
    void aListMovedFromCodeDoesNotAnnounceFocus()
    {
        if (!EventLog::canListen())
            QSKIP("no accessibility on this platform; tst_accessibility_events runs this on X");
        StartedLibrary f(makeLibrary);
        f.window.activateWindow(); // no window manager does it on a bare X display
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.c.searchBox->widget()->setFocus();
        QTRY_VERIFY(f.c.searchBox->widget()->hasFocus());
        EventLog log;
        f.c.artistList->setListIndex(rowOf(*f.c.artistList, "Zappa"));
        QTRY_COMPARE(f.c.trackList->ListCount(), 1);
        f.c.trackList->setListIndex(0);
        for (const auto &event : log.events)
            QVERIFY2(event.type != QAccessible::Focus,
                     qPrintable(event.object ? event.object->objectName() : QString()));
        // In the list that has the focus, the row moved to is announced.
        f.c.artistList->widget()->setFocus();
        QTRY_VERIFY(f.c.artistList->widget()->hasFocus());
        log.events.clear();
        QTest::keyClick(f.c.artistList->widget(), Qt::Key_Up);
        QVERIFY(log.count(QAccessible::Focus, f.c.artistList->widget()) >= 1);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
