// The realised window: where the controls a user presses are, what a click reaches where they
// overlap, and the design's fixed frame.
#include "FormFixture.h"
#include "app/Program.h"
#include "handlers/StatusCaption.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// Shows the real widgets and checks what a user would meet: where controls stand, which one is in
// front, which colours and fonts they use, and how long texts fit. Expected places are given in
// design twips and converted to window pixels before the comparison. Most tests use a FormFixture
// with no library loaded; the player test builds a whole Program, because the failure has to
// travel from the launcher through the event sink to the status caption. Geometry, clicks and
// grabs come after the window is exposed. Some tests also save screenshots in the build folder.
class TestWindow : public QObject
{
    Q_OBJECT

  private:
    // A widget's own position is relative to its parent. Mapping its corner up to the window makes
    // nested controls comparable with the design.
    static QRect inWindow(QWidget *w, QWidget *window)
    {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    // The design rectangle in window pixels (15 twips to a pixel).
    static QRect design(int left, int top, int width, int height)
    {
        // For example, (7725, 2175, 3030, 7470) becomes a rectangle of 202 by 498 pixels at (515,
        // 145).
        return MainWindow::twipsRect(left, top, width, height);
    }

  private slots:
    void pressableControlsStandWhereTheDesignPutsThem()
    {
        FormFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QWidget *w = &f.window;
        QCOMPARE(f.window.windowTitle(), QString("Skalvor"));
        QCOMPARE(f.window.size(), QSize(718, 657));
        QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(f.window.minimumSize(), f.window.maximumSize()); // fixed border

        QCOMPARE(inWindow(f.c.artistList->widget(), w), design(7725, 2175, 3030, 7470));
        QCOMPARE(inWindow(f.c.resultPanel->widget(), w), design(1320, 2040, 5445, 7710));
        QCOMPARE(inWindow(f.c.trackList->list().widget(), w), design(1395, 2025, 5340, 7710));
        QCOMPARE(inWindow(f.c.songCounts->widget(), w), design(6720, 2160, 510, 7470));
        QCOMPARE(inWindow(f.c.albumCounts->widget(), w), design(7200, 2160, 510, 7470));
        QCOMPARE(inWindow(f.c.searchBox->widget(), w), design(9360, 1575, 1320, 465));
        QCOMPARE(inWindow(f.c.playFolderButton->widget(), w), design(5400, 2385, 1050, 1020));
        QCOMPARE(inWindow(f.c.randomPlayButton->widget(), w), design(5400, 3375, 1050, 1020));
        QCOMPARE(inWindow(f.c.pickCountKnob->widget(), w), design(4995, 3465, 465, 780));
        // The caption's offset within the knob is added in twips, before the conversion. 3465 +
        // 250 = 3715 is not a multiple of 15, so converting the parts one by one could round
        // differently.
        QCOMPARE(inWindow(f.c.pickCountCaption->widget(), w),
                 design(4995 + 90, 3465 + 250, 285, 375));
        QCOMPARE(inWindow(f.c.searchButton->widget(), w), design(8505, 1035, 1680, 420));
        QCOMPARE(inWindow(f.c.playlistToggle->widget(), w), design(9540, 240, 915, 690));
        QCOMPARE(inWindow(f.c.excludeButton->widget(), w), design(315, 540, 960, 375));
        QStringList letters;
        for (const auto &[index, button] : f.c.letterButtons.elements()) {
            letters << button->text();
            // Buttons are 330 twips high but only 315 apart, so neighbours overlap by one pixel.
            // Index 24 does not follow the formula, which would give 9720: it stands at 9405, the
            // place of index 23.
            const int top = index == 24 ? 9405 : 2160 + 315 * index;
            QCOMPARE(inWindow(button, w), design(10140, top, 330, 330));
        }
        // 24 letters, without X and Z. Joining them checks the order of the elements as well as
        // their texts.
        QCOMPARE(letters.join(""), QString("ABCDEFGHIJKLMNOPQRSTUVWY"));
        QCOMPARE(f.c.excludeButton->Caption(), QString("  Exclude"));
        QCOMPARE(f.c.searchButton->Caption(), QString(" Search !"));
        QVERIFY(!f.c.resultPanel->Visible());
        QVERIFY(!f.c.songCounts->Enabled() && !f.c.albumCounts->Enabled());
    }

    void clicksReachTheFrontControlWhereTheyOverlap()
    {
        FormFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Names the control a click at this design point would reach. childAt gives the innermost
        // visible widget, often an unnamed or "qt_" part of a control, so the walk goes up to the
        // first parent with a name of its own. A point on the bare window gives an empty string.
        auto frontAt = [&](int x, int y) {
            QWidget *hit = f.window.childAt(MainWindow::twips(x), MainWindow::twips(y));
            // A list's viewport stands for the list.
            while (hit && (hit->objectName().isEmpty() || hit->objectName().startsWith("qt_")))
                hit = hit->parentWidget();
            return hit ? hit->objectName() : QString();
        };
        // Each letter button covers the bottom of the one above it.
        QCOMPARE(frontAt(10300, 2160 + 315 + 5), QString("Command1(1)"));
        // 3740 lies in both buttons: number 4 reaches down to 3420 + 330 = 3750 and number 5
        // starts at 3735.
        QCOMPARE(frontAt(10300, 2160 + 315 * 5 + 5), QString("Command1(5)"));
        QCOMPARE(frontAt(10300, 2300), QString("Command1(0)")); // in front of the artist list
        QCOMPARE(frontAt(5050, 3700), QString("Picture4"));     // the knob over the ? button
        // This point and the next lie in strips only 30 twips wide: 3375 to 3405, where the two
        // buttons meet, and 7200 to 7230, where the columns do.
        QCOMPARE(frontAt(5900, 3390), QString("Picture3"));     // All over the top of ?
        QCOMPARE(frontAt(7215, 5000), QString("mp3(1)"));       // albums over songs
        QCOMPARE(frontAt(5900, 3900), QString("Picture2"));
        f.c.resultPanel->setVisible(true);
        QCOMPARE(frontAt(5900, 3900), QString("List3")); // the panel hides the buttons
        // The panel reaches to 1320 + 5445 = 6765, past the songs column's left edge at 6720. The
        // track list ends at 6735, so the hit here is on the panel itself.
        QCOMPARE(frontAt(6740, 5000), QString("List3")); // and the left of the songs column
    }

    void countColumnsKeepTheirColoursAndShowNoScrollBars()
    {
        FormFixture f;
        QListView *songs = f.c.songCounts->widget();
        // The count columns are disabled, so the palette's Disabled group is the one they are
        // drawn with.
        QCOMPARE(songs->palette().color(QPalette::Disabled, QPalette::Text),
                 QColor(0xC0, 0x00, 0xC0));
        QCOMPARE(songs->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The counts belong to the artist on the same line. With unequal row heights the columns
        // would drift apart further down.
        QCOMPARE(f.c.artistList->rowHeight(), f.c.songCounts->rowHeight());
        // Blue text in the search box on silver: mind the byte order of the design colours.
        QCOMPARE(f.c.searchBox->widget()->palette().color(QPalette::Text), QColor(0, 0, 255));
    }

    // The column is 510 twips, or 34 pixels, wide, too narrow for "40000" at its normal width. The
    // check is first run with squeezing off, to prove that it can tell a cut number from a whole
    // one.
    void aCountWiderThanItsColumnShowsAllItsDigits()
    {
        FormFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        ListBox &songs = *f.c.songCounts;
        songs.AddItems({"40000", "12"});
        const QRect row = songs.rowRect(0);
        // Ink in the upper half of the row's right quarter: a digit, not the dots of "…".
        const auto inkTopRight = [&] {
            // Each grab paints the viewport anew, so the same check can be repeated after the
            // squeeze setting changes.
            const QImage image = songs.widget()->viewport()->grab().toImage();
            // The pixel just inside the row's corner is taken as background, and whatever differs
            // from it counts as ink. In a row 32 pixels wide the scan starts 24 pixels from the
            // left.
            const QColor ground = image.pixelColor(row.left() + 1, row.top() + 1);
            for (int x = row.left() + row.width() * 3 / 4; x < row.right() - 1; ++x) {
                for (int y = row.top() + 1; y < row.center().y(); ++y) {
                    if (image.pixelColor(x, y) != ground)
                        return true;
                }
            }
            return false;
        };
        songs.setSqueezeWideRows(false);
        QVERIFY(!inkTopRight()); // cut short with "…", as the check should see
        songs.setSqueezeWideRows(true);
        QVERIFY(inkTopRight());
        // Saving an image does not create its folder, so the folder is made first.
        QDir().mkpath(QStringLiteral(SKALVOR_BINARY_DIR "/screenshots"));
        QVERIFY(f.window.grab().save(SKALVOR_BINARY_DIR "/screenshots/wide-count.png"));
    }

    void aLongNoticeIsShortenedToTheStatusCaption()
    {
        FormFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QString notice = "The cover /home/someone/Music/lib/mp3/Cæcilie Norby/Arabesque/"
                               "Street of Dreams.jpg is not a picture that can be shown "
                               "(Unsupported image format).";
        Label &status = *f.c.statusCaption;
        status.setCaptionShortened(notice);
        // Both what failed and why stay in sight: the cut is in the middle.
        const QStringList halves = status.Caption().split(QChar(0x2026));
        // Two parts mean exactly one "…" in the caption.
        QCOMPARE(halves.size(), 2);
        // The minimum length matters: an empty half would pass startsWith, and a caption of little
        // more than "…" would look correct.
        QVERIFY(halves[0].size() > 10 && notice.startsWith(halves[0]));
        QVERIFY(halves[1].size() > 10 && notice.endsWith(halves[1]));
        // Measured with the label's own font against the room inside its margins, so the shortened
        // text must really fit and not merely be shorter.
        QVERIFY(status.widget()->fontMetrics().horizontalAdvance(status.Caption()) <=
                status.widget()->contentsRect().width());
        QCOMPARE(status.widget()->toolTip(), notice);
        QDir().mkpath(QStringLiteral(SKALVOR_BINARY_DIR "/screenshots"));
        QVERIFY(f.window.grab().save(SKALVOR_BINARY_DIR "/screenshots/long-notice.png"));

        // A text that fits is set unchanged, without "…".
        status.setCaptionShortened("Short.");
        QCOMPARE(status.Caption(), QString("Short."));
        status.setCaption("Total found: 3"); // a plain caption takes the tooltip away
        QCOMPARE(status.widget()->toolTip(), QString());
    }

    // The real bridge with its player not installed, started by the program's launcher: the
    // caption begins with the reason, and a click on it shows the whole line.
    void aPlayerFailureShowsItsReasonFirstAndWholeOnAClick()
    {
        Program program;
        Controls &c = program.window.controls();
        // The sink is shared by the whole process and refers to this program's controls. The guard
        // below is declared after the program, so it is destroyed first and no failure can reach
        // controls that are gone.
        EventBoundary::setSink([&c](const HandlerFailure &failure) { showNotice(c, failure); });
        const auto unsetSink = qScopeGuard([] { EventBoundary::setSink({}); });
        program.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.window));
        Label &status = *c.statusCaption;

        // An artist's name is set whole: a click on it shows nothing.
        status.setCaption("ABBA");
        QTest::mouseClick(status.widget(), Qt::LeftButton);
        QVERIFY(!program.window.findChild<QMessageBox *>());

        QTemporaryDir dir;
        const QString track = dir.filePath("SOS.mp3");
        // The track exists, which leaves the player as the thing that is missing.
        writeFile(track);
        QVERIFY(QDir().mkpath(dir.filePath("no-programs")));
        CommandLine line;
        // Given by its full path, so it can be started although PATH will lead to an empty folder.
        line.program = QStringLiteral(SKALVOR_BINARY_DIR "/bin/skalvor-player");
        line.arguments = {track};
        {
            const QByteArray path = qgetenv("PATH");
            // The changed environment lasts only for this block. PATH gets its former value back
            // and SKALVOR_PLAYER is removed, also when the check below fails and returns early.
            const auto restore = qScopeGuard([&] {
                qputenv("PATH", path);
                qunsetenv("SKALVOR_PLAYER");
            });
            qputenv("PATH", QFile::encodeName(dir.filePath("no-programs")));
            qputenv("SKALVOR_PLAYER", "audacious");
            QVERIFY(program.form().launcher.start(line));
        }
        // The launcher only starts the command; the failure is reported later. This keeps the
        // event loop running until the caption has a whole text behind it, for at most 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!status.wholeText().isEmpty(), 30000);
        const QString whole = status.wholeText();
        QVERIFY2(whole.startsWith("Player not installed: audacious (Debian package audacious)") &&
                     whole.endsWith("Not played: " + track),
                 qPrintable(whole));
        // The reason in whole words, then "…"; nothing of it cut out.
        QVERIFY2(status.Caption().startsWith("Player not installed: audacious") &&
                     status.Caption().endsWith(QChar(0x2026)),
                 qPrintable(status.Caption()));
        // Without its final "…" the caption must be an exact start of the whole line.
        QVERIFY(whole.startsWith(status.Caption().chopped(1)));
        QVERIFY(status.widget()->fontMetrics().horizontalAdvance(status.Caption()) <=
                status.widget()->contentsRect().width());
        QDir().mkpath(QStringLiteral(SKALVOR_BINARY_DIR "/screenshots"));
        QVERIFY(
            program.window.grab().save(SKALVOR_BINARY_DIR "/screenshots/player-not-installed.png"));

        QTest::mouseClick(status.widget(), Qt::LeftButton);
        // Looked up straight after the click, without waiting: the box must not block the click
        // handler, or the test would never get here. It is found by its object name among the
        // window's children.
        auto *box = program.window.findChild<QMessageBox *>("wholeStatusText");
        QVERIFY(box);
        QCOMPARE(box->text(), whole);
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse); // to copy it
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->grab().save(SKALVOR_BINARY_DIR "/screenshots/player-not-installed-whole.png"));
        box->close();
        // Closing must also remove the box from the window, not just hide it. That can take a turn
        // of the event loop, hence the repeated check.
        QTRY_VERIFY(!program.window.findChild<QMessageBox *>());
    }

    // A notice that begins with its reason keeps its start; one that names what failed first
    // and why last is cut in the middle.
    void aNoticeIsCutWhereItSays_data()
    {
        // The cut travels through the table as an int and is cast back to the enum in the test.
        // "shown" is only how the caption must begin, since the exact place of the cut depends on
        // the font.
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("shown");
        const QString longReason = "Player not answering: vlc was started but was not ready "
                                   "within 15 s. Not played: /home/someone/Music/ABBA/SOS.mp3";
        QTest::newRow("reason first, short")
            << "Player not running: vlc" << int(HandlerFailure::Cut::AtTheEnd)
            << "Player not running: vlc";
        QTest::newRow("reason first, long")
            << longReason << int(HandlerFailure::Cut::AtTheEnd) << "Player not answering: vlc";
        // If the room ends inside "(Debian package audacious)", the cut has to move back before
        // the bracket.
        QTest::newRow("reason first, a bracket at the cut")
            << "Player not installed: audacious (Debian package audacious); SKALVOR_PLAYER "
               "names it. Not played: /home/someone/Music/ABBA/SOS.mp3"
            << int(HandlerFailure::Cut::AtTheEnd) << "Player not installed: audacious";
        QTest::newRow("in the middle")
            << longReason << int(HandlerFailure::Cut::InTheMiddle) << "Player not";
    }
    void aNoticeIsCutWhereItSays()
    {
        QFETCH(QString, notice);
        QFETCH(int, cut);
        QFETCH(QString, shown);
        FormFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        Label &status = *f.c.statusCaption;
        // Takes the same way to the caption as a reported failure does: showNotice picks the
        // manner of shortening from the Cut value.
        showNotice(f.c, HandlerFailure{notice, HandlerFailure::Weight::Notice, Error::Kind::Failed,
                                       HandlerFailure::Cut(cut)});
        const QString caption = status.Caption();
        QVERIFY2(caption.startsWith(shown), qPrintable(caption));
        // However the caption was cut, the full notice must stay available for a click.
        QCOMPARE(status.wholeText(), notice);
        QVERIFY(status.widget()->fontMetrics().horizontalAdvance(caption) <=
                status.widget()->contentsRect().width());
        // The short notice fits and is finished here. The checks below are for captions that were
        // cut.
        if (caption == notice)
            return;
        if (HandlerFailure::Cut(cut) == HandlerFailure::Cut::InTheMiddle) {
            // The last eight characters of this notice are "/SOS.mp3", so the end must survive a
            // cut in the middle.
            QVERIFY2(caption.endsWith(notice.right(8)), qPrintable(caption));
        } else {
            // Whole words and no bracket left open: what is shown is a start of the notice that
            // ends at a word's end.
            const QString start = caption.chopped(1);
            // The notice's next character after the shown part tells whether a word was split.
            // After "Player not answering: vlc" comes a space, which passes; after "Player not
            // answ" comes an "e", which fails.
            QVERIFY2(caption.endsWith(QChar(0x2026)) && notice.startsWith(start) &&
                         !notice.at(start.size()).isLetterOrNumber() &&
                         start.count(u'(') == start.count(u')'),
                     qPrintable(caption));
        }
    }

    void closingTheWindowEndsTheProgram()
    {
        FormFixture f;
        bool ended = false;
        // close() delivers its event before it returns, so the flag can be checked straight
        // afterwards without running the event loop.
        f.window.closed = [&] { ended = true; };
        f.window.show();
        f.window.close();
        QVERIFY(ended);
    }

    void designFontsHaveRealSubstitutes()
    {
        FormFixture f;
        // The list and the button are of different classes, and a braced list in a for loop needs
        // one common type.
        for (QWidget *w : {static_cast<QWidget *>(f.c.artistList->widget()),
                           static_cast<QWidget *>(f.c.letterButtons[0])}) {
            // QFontInfo tells which font is really used, whereas the widget's QFont only tells
            // which one was asked for.
            const QString family = QFontInfo(w->font()).family();
            QVERIFY2(!family.contains("Mono", Qt::CaseInsensitive) &&
                         !family.contains("Symbol", Qt::CaseInsensitive),
                     qPrintable(family));
        }
    }
};

// Creates the application object before the first test runs. Widgets cannot be made without it.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
