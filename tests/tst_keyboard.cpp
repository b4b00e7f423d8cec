// The keyboard alone: keys on a list's selected row, the window's shortcuts, the pick-count knob's
// arrows, Insert and Delete in the exclusion editor, and Escape on the cover window. The mouse's
// behaviour is covered by the other window tests.
#include "FormFixture.h"
#include "design/CoverWindow.h"
#include "handlers/ResultPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeLibrary(TestLibrary &library)
{
    library.addFiles({"ABBA/SOS.mp3", "ABBA/Waterloo.mp3", "Blue/love you.mp3", "Zappa/z.mp3"});
    writeFile(library.root() + "mp3/Blue/love you.jpg", coverPicture());
    library.buildCatalogue();
    library.writeIni();
}

QStringList lastArguments(const RecordingLauncher &launcher)
{
    return launcher.started.empty() ? QStringList() : launcher.started.back().arguments;
}

// The window active, as a person at the keyboard has it.
void activate(FormFixture &f)
{
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

  private slots:
    // Arrows keep selecting (and so playing) what they reach; Return, Enter or Space acts on the
    // row already selected, once per key.
    void keysOnTheSelectedRowDoWhatItsClickDoes_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void keysOnTheSelectedRowDoWhatItsClickDoes()
    {
        QFETCH(int, key);
        StartedLibrary f(makeLibrary);
        activate(f);
        QWidget *artists = f.c.artistList->widget();
        artists->setFocus();
        QTest::keyClick(artists, Qt::Key_Home);
        QCOMPARE(f.c.artistList->ListIndex(), 0);
        QCOMPARE(rows(f.c.trackList->list()), QStringList({"SOS.mp3", "Waterloo.mp3"}));

        QWidget *tracks = f.c.trackList->list().widget();
        tracks->setFocus();
        // The cursor is on the first row once the list has the focus; Home chooses it.
        QTest::keyClick(tracks, Qt::Key_Home); // played by the selection
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QTest::keyClick(tracks, Qt::Key(key)); // played again by the key
        QCOMPARE(f.launcher.started.size(), size_t(2));
        QVERIFY(lastArguments(f.launcher).last().endsWith("SOS.mp3"));
    }

    void spaceGoesOnWithANameBeingTyped()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        QWidget *tracks = f.c.trackList->list().widget();
        f.c.artistList->setListIndex(0);
        tracks->setFocus();
        const size_t before = f.launcher.started.size();
        QTest::keyClicks(tracks, "w");
        QCOMPARE(f.launcher.started.size(), before + 1); // typing selects Waterloo, a click
        QTest::keyClick(tracks, Qt::Key_Space);          // part of the name typed, not a press
        QCOMPARE(f.launcher.started.size(), before + 1);
    }

    // In the result panel arrows only move; the keys are its press.
    void theResultPanelPlaysOnlyFromItsKeys()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        f.c.searchBox->widget()->setFocus();
        QTest::keyClicks(f.c.searchBox->widget(), "mp3");
        QTest::keyClick(f.c.searchBox->widget(), Qt::Key_Return);
        QVERIFY(f.c.resultPanel->Visible());
        QWidget *panel = f.c.resultPanel->widget();
        panel->setFocus();
        QTest::keyClick(panel, Qt::Key_Down);
        QTest::keyClick(panel, Qt::Key_Down);
        QVERIFY(f.launcher.started.empty());
        QTest::keyClick(panel, Qt::Key_Return);
        QCOMPARE(f.launcher.started.size(), size_t(1));
        QVERIFY(lastArguments(f.launcher)
                    .last()
                    .endsWith(
                        f.c.resultPanel->List(f.c.resultPanel->ListIndex()).replace(u'\\', u'/')));
    }

    void insertAndDeleteEditTheExclusionList()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        QTest::keyClick(&f.window, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(f.c.resultPanel->Visible());
        QWidget *artists = f.c.artistList->widget();
        artists->setFocus();
        QTest::keyClick(artists, Qt::Key_End); // Zappa
        QTest::keyClick(artists, Qt::Key_Insert);
        QTest::keyClick(artists, Qt::Key_Home); // ABBA
        QTest::keyClick(artists, Qt::Key_Insert);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Zappa", "ABBA"}));
        QWidget *panel = f.c.resultPanel->widget();
        panel->setFocus();
        QTest::keyClick(panel, Qt::Key_Home);
        QTest::keyClick(panel, Qt::Key_Delete);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"ABBA"}));
        QTest::keyClick(&f.window, Qt::Key_E, Qt::ControlModifier); // saves and closes
        QVERIFY(!f.c.resultPanel->Visible());
        QCOMPARE(fileBytes(f.library.root() + "exclude.dta").size(), 150);
    }

    // The shortcuts work wherever the focus is, the search box included, which would otherwise
    // take Ctrl+E as its own.
    void theWindowsShortcuts()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        QWidget *box = f.c.searchBox->widget();
        f.c.artistList->widget()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(box->hasFocus());

        // A toggle pressed by its shortcut from elsewhere says its new state to screen readers,
        // which say a check box's state only where the focus is.
        const auto said = [&] { return f.c.announcement->widget()->accessibleName(); };
        QTest::keyClick(box, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(f.form.state.playlistMode);
        QCOMPARE(said(), QString("Playlist on"));
        QTest::keyClick(box, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!f.form.state.playlistMode);
        QCOMPARE(said(), QString("Playlist off"));

        QTest::keyClicks(box, "love");
        QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(rows(*f.c.resultPanel), QStringList({"Blue\\love you.mp3"}));
        QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier); // the same text hides the results
        QVERIFY(!f.c.resultPanel->Visible());

        QTest::keyClick(box, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(inExclusionMode(f.form));
        QCOMPARE(said(), QString("Exclusion list open"));
        QTest::keyClick(box, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!f.c.resultPanel->Visible());
        QCOMPARE(said(), QString("Exclusion list closed"));
        // With the focus on the toggle, the screen reader says its state itself: not twice.
        f.c.playlistToggle->widget()->setFocus();
        QTRY_VERIFY(f.c.playlistToggle->widget()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(f.form.state.playlistMode);
        QCOMPARE(said(), QString("Exclusion list closed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());

        f.c.artistList->setListIndex(0);
        const size_t before = f.launcher.started.size();
        QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(f.launcher.started.size(), before + 2); // ABBA's two tracks
        QVERIFY(!f.c.resultPanel->Visible());

        f.random.values = {0.0, 0.0};
        QTest::keyClick(box, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(f.launcher.started.size() > before + 2);
    }

    // The result panel lies over the whole-folder and random buttons: their shortcuts cannot reach
    // them while it shows, whatever the panel holds, and work again once it is gone.
    void shortcutsDoNotPressTheButtonsUnderTheResultPanel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("exclusionEditor");
        QTest::newRow("Ctrl+R, search results") << int(Qt::Key_R) << "Random play" << false;
        QTest::newRow("Ctrl+Return, search results")
            << int(Qt::Key_Return) << "Play whole folder" << false;
        QTest::newRow("Ctrl+Enter, search results")
            << int(Qt::Key_Enter) << "Play whole folder" << false;
        QTest::newRow("Ctrl+R, exclusion editor") << int(Qt::Key_R) << "Random play" << true;
        QTest::newRow("Ctrl+Return, exclusion editor")
            << int(Qt::Key_Return) << "Play whole folder" << true;
    }
    void shortcutsDoNotPressTheButtonsUnderTheResultPanel()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(bool, exclusionEditor);
        StartedLibrary f(makeLibrary);
        activate(f);
        QWidget *box = f.c.searchBox->widget();
        f.c.artistList->setListIndex(0);
        QTRY_COMPARE(f.c.trackList->ListCount(), 2);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        const auto togglePanel = [&] {
            if (exclusionEditor) {
                QTest::keyClick(box, Qt::Key_E, Qt::ControlModifier);
            } else {
                f.c.searchBox->widget()->setText("love");
                QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
            }
        };
        togglePanel();
        QTRY_VERIFY(f.c.resultPanel->Visible());

        f.random.values = {0.0, 0.0};
        QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
        QTest::qWait(200);
        QVERIFY(f.launcher.started.empty());
        QVERIFY(!f.form.modes.batchRunning());
        QCOMPARE(f.c.announcement->widget()->accessibleName(), button + " cannot be used now");
        QVERIFY(f.c.resultPanel->Visible());

        togglePanel();
        QTRY_VERIFY(!f.c.resultPanel->Visible());
        QTest::keyClick(box, Qt::Key(key), Qt::ControlModifier);
        QTRY_VERIFY(!f.launcher.started.empty());
    }

    void arrowsStepTheKnobBothWays()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        QWidget *knob = f.c.pickCountKnob->widget();
        knob->setFocus();
        QTRY_VERIFY(knob->hasFocus());
        const QList<std::pair<Qt::Key, int>> steps{
            {Qt::Key_Up, 2},   {Qt::Key_Right, 5}, {Qt::Key_Up, 10},   {Qt::Key_Up, 20},
            {Qt::Key_Up, 1},   {Qt::Key_Down, 20}, {Qt::Key_Left, 10}, {Qt::Key_Down, 5},
            {Qt::Key_Down, 2}, {Qt::Key_Down, 1}};
        for (const auto &[key, count] : steps) {
            QTest::keyClick(knob, key);
            QCOMPARE(f.form.state.pickCount, count);
            QCOMPARE(f.c.pickCountCaption->Caption(), QString::number(count));
        }
    }

    void escapeClosesTheCoverFromEitherWindow()
    {
        StartedLibrary f(makeLibrary);
        activate(f);
        for (const bool fromCover : {true, false}) {
            f.c.artistList->setListIndex(1); // Blue, whose track has a cover file
            f.c.trackList->list().setListIndex(0);
            QTRY_VERIFY(f.form.coverWindow && f.form.coverWindow->isVisible());
            QCOMPARE(f.form.coverWindow->accessibleName(), QString("Cover: love you.mp3"));
            QWidget *target =
                fromCover ? static_cast<QWidget *>(f.form.coverWindow.data()) : &f.window;
            QTest::keyClick(target, Qt::Key_Escape);
            QTRY_VERIFY(!f.form.coverWindow || !f.form.coverWindow->isVisible());
        }
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
