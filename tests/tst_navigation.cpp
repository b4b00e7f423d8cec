// Choosing an artist, the count columns following the list, and the letter jump.
#include "FormFixture.h"
#include "handlers/navigation/ArtistNavigation.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

// These tests start the whole form on a small made-up library and drive it through its own
// controls: the artist list, its scroll bar, the search box and the letter buttons. They then read
// the result back from the other controls and from the form's state. Each test builds its own
// StartedLibrary from makeLibrary, so no selection or scroll position carries over from one test
// to the next. Artists are addressed by their place in the catalogue, which makes the tests depend
// on the names makeLibrary lists and on their order.
class TestNavigation : public QObject
{
    Q_OBJECT

  private:
    // 60 artists "Artist 00".."Artist 59" plus a few named ones, catalogue order by name.
    static void makeLibrary(TestLibrary &library)
    {
        QStringList files{"ABBA/SOS.mp3",
                          "ABBA/Waterloo.MP3",
                          "ABBA/Gold.m3u",
                          "ABBA/notes.txt",
                          "ABBA/Gold/Fernando.mp3",
                          "blue/b.mp3",
                          "Xtc/x.mp3",
                          "Zappa/z.mp3",
                          "Åse/a.mp3"};
        // Two digits with a leading zero make the order of names the order of numbers. The artists
        // come out as ABBA 0, blue 1, Mix 00 to Mix 59 at 2 to 61, Xtc 62, Zappa 63 and Åse 64,
        // far more than the 31 rows of counts.
        for (int i = 0; i < 60; ++i)
            files << QStringLiteral("Mix %1/t.mp3").arg(i, 2, 10, QChar(u'0'));
        library.addFiles(files);
        library.buildCatalogue();
        library.writeIni();
    }

  private slots:
    void choosingAnArtistShowsItsFolder()
    {
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        QCOMPARE(f.c.artistList->List(0), QString("ABBA"));
        // The state keeps the folder with a backslash, while the failure message for a missing
        // folder names it with a forward slash.
        QCOMPARE(f.form.state.currentFolder, f.library.root() + "mp3\\ABBA");
        QCOMPARE(f.c.statusCaption->Caption(), QString("ABBA"));
        QCOMPARE(f.c.trackList->Pattern(), QString("*.mp3;*.m3u"));
        // The subfolder Gold and the Fernando.mp3 inside it are expected to be absent too: only
        // the artist's own folder is listed.
        QStringList shown;
        for (int i = 0; i < f.c.trackList->ListCount(); ++i)
            shown << f.c.trackList->list().List(i);
        // Extensions in any case, names in case-insensitive order, other files left out.
        QCOMPARE(shown, QStringList({"Gold.m3u", "SOS.mp3", "Waterloo.MP3"}));
    }

    void missingArtistFolderEmptiesTheListWithAMessage()
    {
        StartedLibrary f(makeLibrary);
        f.c.artistList->setListIndex(0);
        // The folder goes after the start, so the catalogue still offers blue at index 1 and only
        // choosing it meets the missing folder.
        QDir(f.library.root() + "mp3/blue").removeRecursively();
        EventBoundary::run([&] { f.c.artistList->setListIndex(1); });
        QCOMPARE(f.c.trackList->ListCount(), 0);
        QCOMPARE(f.failures.size(), 1);
        QVERIFY(f.failures.first().contains("mp3/blue"));
    }

    void countColumnsFollowEveryScroll()
    {
        StartedLibrary f(makeLibrary);
        // Checks all 31 count rows against the artists now beside them. With the list scrolled to
        // 20, count row 5 must show the songs of artist 25.
        auto level = [&] {
            const int top = f.c.artistList->TopIndex();
            for (int row = 0; row < 31; ++row) {
                const int artist = top + row;
                const QString expectedSongs =
                    QString::number(f.form.state.countTable.songs(artist));
                if (f.c.songCounts->List(row) != expectedSongs)
                    return false;
                // The count stands at the height of its artist's row.
                if (artist < f.c.artistList->ListCount()) {
                    // Each rectangle is relative to its own list's viewport, so both are mapped to
                    // the window before their heights are compared. One pixel of difference is
                    // allowed.
                    const QRect artistRow = f.c.artistList->rowRect(artist);
                    const QRect countRow = f.c.songCounts->rowRect(row);
                    const int artistY = f.c.artistList->widget()
                                            ->viewport()
                                            ->mapTo(&f.window, artistRow.topLeft())
                                            .y();
                    const int countY = f.c.songCounts->widget()
                                           ->viewport()
                                           ->mapTo(&f.window, countRow.topLeft())
                                           .y();
                    if (qAbs(artistY - countY) > 1)
                        return false;
                }
            }
            return true;
        };
        QVERIFY(level());
        // This moves Qt's own scroll bar, not the list's index, so the counts have to follow a
        // scroll that changes no selection.
        f.c.artistList->widget()->verticalScrollBar()->setValue(20); // the scroll bar
        QCOMPARE(f.c.artistList->TopIndex(), 20);
        QVERIFY(level());
        // An angle of -120 is one notch downwards. How many rows that moves depends on settings,
        // so the check after it asks only for more than 20.
        QWheelEvent wheel(QPointF(10, 10), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.c.artistList->widget()->viewport(), &wheel);
        QVERIFY(f.c.artistList->TopIndex() > 20);
        QVERIFY(level());
        f.c.searchBox->setText("z"); // the letter jump
        QVERIFY(level());
    }

    // atTop says whether the selected artist can become the first visible row. Mix 00 has 62
    // artists below it and can; Xtc has only two and cannot.
    void letterJump_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("atTop");
        QTest::newRow("first letter") << "m"
                                      << "Mix 00" << true;
        // The text is matched as a prefix: Mix 00 to Mix 09 fail at the fifth character, so Mix 10
        // is the first to fit.
        QTest::newRow("capitals match too") << "Mix 1"
                                            << "Mix 10" << true;
        QTest::newRow("non-ASCII") << "å"
                                   << "Åse" << false;
        QTest::newRow("no button letter") << "x"
                                          << "Xtc" << false;
        QTest::newRow("empty text selects the first") << ""
                                                      << "ABBA" << true;
        // The text begins with ABBA but runs on past it, so a name that is only the start of the
        // text must not match.
        QTest::newRow("longer than any name") << "abbaabba"
                                              << "" << true;
    }
    void letterJump()
    {
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(bool, atTop);
        StartedLibrary f(makeLibrary);
        f.c.searchBox->setText(text);
        QCOMPARE(f.c.artistList->List(f.c.artistList->ListIndex()), selected);
        QVERIFY(f.c.artistList->Visible());
        // A row that expects no artist skips these checks, so its atTop value is not used.
        if (!selected.isEmpty()) {
            QCOMPARE(f.c.statusCaption->Caption(), selected);
            // Near the end of the list the row cannot reach the top.
            QCOMPARE(f.c.artistList->TopIndex() == f.c.artistList->ListIndex(), atTop);
        }
    }

    void letterButtonsJumpEveryTime()
    {
        StartedLibrary f(makeLibrary);
        f.c.letterButtons[12]->click(); // "M"
        QCOMPARE(f.c.searchBox->Text(), QString("m"));
        QCOMPARE(f.c.artistList->List(f.c.artistList->ListIndex()), QString("Mix 00"));
        // Going back to ABBA makes the second jump visible; without it the next comparison would
        // pass on the selection left by the first click.
        f.c.artistList->setListIndex(0);
        f.c.letterButtons[12]->click(); // the same letter again jumps again
        QCOMPARE(f.c.artistList->List(f.c.artistList->ListIndex()), QString("Mix 00"));
        // Buttons are indexed from A as 0, so 23 is X and 25 is Z, which have no button, while 24
        // is Y.
        QVERIFY(f.c.letterButtons[23] == nullptr && f.c.letterButtons[25] == nullptr);
        f.c.letterButtons[24]->click();
        QCOMPARE(f.c.searchBox->Text(), QString("y"));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
