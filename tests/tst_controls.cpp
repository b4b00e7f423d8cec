// The control behaviours the handlers rely on: Click cascades, Change on every setting, Scroll,
// and what single and double clicks raise.
#include "controls/Label.h"
#include "controls/ListBox.h"
#include "controls/PictureBox.h"
#include "controls/TextBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

// Drives the control wrappers with set properties, simulated keys and mouse events, and checks
// which handlers run, in what order, and what the controls report from inside them. Tests that
// need a filled list share a fixture whose handlers append to a log, so comparing the whole log
// also catches handlers that ran too often. The others build their own window, because they need a
// list that was never shown, set colours or a text box. Functions ending in _data supply the rows
// that Qt Test feeds, one run each, to the function of the same name without the ending.
class TestControls : public QObject
{
    Q_OBJECT

  private:
    // A shown window with a list of 40 rows, of which ten fit, so there is always something to
    // scroll. A test may replace a handler after construction.
    struct Fixture
    {
        // Declared before the list, which is constructed with its address.
        QWidget window;
        ListBox list{&window};
        QStringList log;
        Fixture()
        {
            window.resize(300, 300);
            // Ten rows of 16 pixels plus a one-pixel border above and below make 162. The expected
            // top rows in the scrolling tests depend on this height.
            list.widget()->setGeometry(0, 0, 200, 16 * 10 + 2);
            for (int i = 0; i < 40; ++i)
                list.AddItem(QStringLiteral("row %1").arg(i));
            list.Click = [this] { log << QStringLiteral("click %1").arg(list.ListIndex()); };
            list.Scroll = [this] { log << QStringLiteral("scroll %1").arg(list.TopIndex()); };
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Drops whatever filling and showing the list logged, so a test sees only what it
            // caused itself.
            log.clear();
        }
        // Mouse events aimed at this point must go to the list's viewport, as the callers do, not
        // to the list widget with its border.
        QPoint rowCentre(int row) { return list.rowRect(row).center(); }
    };

  private slots:
    void settingListIndexRunsClickBeforeReturning()
    {
        Fixture f;
        // ListIndex gives -1 for no selection, so -2 can only mean that Click did not run.
        int seenInside = -2;
        f.list.Click = [&] { seenInside = f.list.ListIndex(); };
        f.list.setListIndex(5);
        QCOMPARE(seenInside, 5);
        // The same index again runs Click again.
        seenInside = -2;
        // Without the reset just before, the 5 left from the first call would pass even if Click
        // stayed silent.
        f.list.setListIndex(5);
        QCOMPARE(seenInside, 5);
    }

    void nothingSelectedReadsMinusOneAndEmptyText()
    {
        Fixture f;
        QCOMPARE(f.list.ListIndex(), -1);
        QCOMPARE(f.list.List(-1), QString());
        // The rows run from 0 to 39, so 99 is past the end and reads as empty text, as -1 does.
        QCOMPARE(f.list.List(99), QString());
        f.list.setListIndex(3);
        // Row 3 is selected first, so the -1 that follows comes from clearing and not from the
        // list's initial state.
        f.list.clearSelection();
        QCOMPARE(f.list.ListIndex(), -1);
    }

    void eachUserActionClicksOnce()
    {
        Fixture f;
        QTest::mouseClick(f.list.widget()->viewport(), Qt::LeftButton, {}, f.rowCentre(2));
        QCOMPARE(f.log, QStringList{"click 2"});
        // Clicking the selected row again clicks again (the same track plays twice).
        QTest::mouseClick(f.list.widget()->viewport(), Qt::LeftButton, {}, f.rowCentre(2));
        QCOMPARE(f.log, QStringList({"click 2", "click 2"}));
        // Cleared before the focus moves, so a Click raised merely by taking the focus would spoil
        // the comparison below.
        f.log.clear();
        f.list.widget()->setFocus();
        QTest::keyClick(f.list.widget(), Qt::Key_Down);
        QCOMPARE(f.log, QStringList{"click 3"});
        f.log.clear();
        // A right press or a press below the last row selects nothing.
        QTest::mouseClick(f.list.widget()->viewport(), Qt::RightButton, {}, f.rowCentre(6));
        QVERIFY(f.log.isEmpty());
        // Still the row the Down key reached from row 2; the right press on row 6 did not move the
        // selection.
        QCOMPARE(f.list.ListIndex(), 3);
    }

    // The mouse events a widget gets, in order, as the window system delivers them: the second
    // press of a double-click comes as a double-click event.
    void clicksAndDoubleClicks_data()
    {
        // The control column decides which handlers are installed, the gesture which events are
        // sent, and the last column is the exact log expected.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QStringList>("seen");
        const QStringList once{"click"}, twice{"click", "click"};
        for (const char *control : {"label", "picture box"}) {
            QTest::addRow("%s, click", control) << control << "click" << once;
            // The second press of a double-click arrives as another event type and adds no Click
            // here, whereas two slow clicks are two ordinary presses and add two.
            QTest::addRow("%s, double-click", control) << control << "double-click" << once;
            QTest::addRow("%s, two slow clicks", control) << control << "two slow clicks" << twice;
        }
        // Click comes before MouseDown, and both already read the newly pressed row as ListIndex.
        const QStringList down{"click 2", "down 2"};
        QTest::newRow("list with MouseDown, click") << "list with MouseDown"
                                                    << "click" << down;
        QTest::newRow("list with MouseDown, double-click") << "list with MouseDown"
                                                           << "double-click" << down;
        QTest::newRow("list with MouseDown, two slow clicks") << "list with MouseDown"
                                                              << "two slow clicks" << down + down;
        QTest::newRow("list with DblClick, click") << "list with DblClick"
                                                   << "click" << QStringList{"click 2"};
        QTest::newRow("list with DblClick, double-click")
            << "list with DblClick"
            << "double-click" << QStringList{"click 2", "double 2"};
        QTest::newRow("list with DblClick, two slow clicks")
            << "list with DblClick"
            << "two slow clicks" << QStringList{"click 2", "click 2"};
        // The double-click adds only its own entry: neither Click nor MouseDown runs for the
        // second press.
        QTest::newRow("list with all three, double-click")
            << "list with all three"
            << "double-click" << down + QStringList{"double 2"};
    }
    void clicksAndDoubleClicks()
    {
        QFETCH(QString, control);
        QFETCH(QString, gesture);
        QFETCH(QStringList, seen);
        Fixture f;
        Label label(&f.window);
        PictureBox picture(&f.window);
        // The list cases keep this target and point; the label and picture box cases below replace
        // both.
        QWidget *target = f.list.widget()->viewport();
        QPoint at = f.rowCentre(2);
        if (control == u"label") {
            label.widget()->setGeometry(210, 0, 80, 20);
            label.Click = [&] { f.log << "click"; };
            target = label.widget();
            at = {10, 10};
        } else if (control == u"picture box") {
            picture.widget()->setGeometry(210, 40, 80, 20);
            picture.Click = [&] { f.log << "click"; };
            target = picture.widget();
            at = {10, 10};
        } else {
            f.list.Click = [&] { f.log << QStringLiteral("click %1").arg(f.list.ListIndex()); };
            // The two tests work by exclusion: "list with all three" matches neither name and so
            // gets both MouseDown and DblClick on top of Click.
            if (control != u"list with DblClick") {
                f.list.MouseDown = [&](int) {
                    f.log << QStringLiteral("down %1").arg(f.list.ListIndex());
                };
            }
            if (control != u"list with MouseDown") {
                f.list.DblClick = [&] {
                    f.log << QStringLiteral("double %1").arg(f.list.ListIndex());
                };
            }
        }
        const auto send = [&](QEvent::Type type) {
            // A mouse event carries the buttons still down after it, so a release reports none
            // while a press or double-click reports the left one.
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, {});
            // Delivered synchronously, so the handlers have run by the time the log is compared.
            // No time passes between events either: slow clicks differ from a double-click only in
            // the type of the second press.
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
        if (gesture != u"click") {
            send(gesture == u"double-click" ? QEvent::MouseButtonDblClick
                                            : QEvent::MouseButtonPress);
            send(QEvent::MouseButtonRelease);
        }
        QCOMPARE(f.log, seen);
    }

    void keysThatScrollRaiseScroll()
    {
        Fixture f;
        f.list.widget()->setFocus();
        // Paging starts from the first row; the entries this causes are cleared before the keys
        // are sent.
        f.list.setListIndex(0);
        f.log.clear();
        QTest::keyClick(f.list.widget(), Qt::Key_PageDown);
        QTest::keyClick(f.list.widget(), Qt::Key_PageDown);
        // Only that the list moved is checked, not how far, since the size of a page step is not
        // what this test fixes.
        QVERIFY(f.list.TopIndex() > 0);
        QVERIFY(f.log.contains(QStringLiteral("click %1").arg(f.list.ListIndex())));
        QVERIFY2(std::any_of(f.log.begin(), f.log.end(),
                             [](const QString &e) { return e.startsWith("scroll"); }),
                 qPrintable(f.log.join(", ")));
    }

    void topIndexScrollsAsFarAsTheListAllows()
    {
        Fixture f;
        f.list.setTopIndex(7);
        QCOMPARE(f.list.TopIndex(), 7);
        // Looks at the last entry alone, so further Scroll calls on the way to row 7 would be
        // accepted.
        QCOMPARE(f.log.last(), QString("scroll 7"));
        f.list.setTopIndex(39); // ten rows show: the last top row is 30
        QCOMPARE(f.list.TopIndex(), 30);
    }

    // TopIndex is the row at the top of the list whatever happened to the list since it was last
    // drawn, and before it was ever shown: scrolled, emptied, refilled, shortened or made taller.
    void topIndexIsTheRowAtTheTop_data()
    {
        QTest::addColumn<bool>("shown");
        // Steps separated by commas, each a word with an optional number, carried out in order by
        // the test; an empty text means no step.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("top");
        for (const bool shown : {false, true}) {
            const char *when = shown ? "shown" : "never shown";
            QTest::addRow("%s, untouched", when) << shown << "" << 0;
            QTest::addRow("%s, scrolled", when) << shown << "scroll 7" << 7;
            QTest::addRow("%s, scrolled past the end", when) << shown << "scroll 39" << 30;
            // With no rows left the top reads 0, not the old 20.
            QTest::addRow("%s, scrolled, then emptied", when) << shown << "scroll 20, clear" << 0;
            // Fifteen rows with ten showing: the fifth is the last that can be on top.
            QTest::addRow("%s, scrolled, then refilled shorter", when)
                << shown << "scroll 20, clear, fill 15" << 5;
            // Forty rows less five leave 35, and with ten showing the last possible top row is 35
            // - 10 = 25.
            QTest::addRow("%s, scrolled to the end, then shortened", when)
                << shown << "scroll 30, remove 5" << 25;
            // A hidden list takes a new size only when it is shown.
            if (shown) {
                // Twice the height shows twenty rows, so the top has to fall back from 30 to 40 -
                // 20 = 20.
                QTest::addRow("%s, scrolled to the end, then made taller", when)
                    << shown << "scroll 30, taller" << 20;
            }
            // Never scrolled, so the refilled list starts at 0, unlike the refill above, where the
            // earlier scroll to 20 is cut to 5.
            QTest::addRow("%s, emptied, then refilled", when) << shown << "clear, fill 15" << 0;
        }
    }
    void topIndexIsTheRowAtTheTop()
    {
        QFETCH(bool, shown);
        QFETCH(QString, change);
        QFETCH(int, top);
        QWidget window;
        // High enough for the list at its taller size of 322 pixels.
        window.resize(300, 400);
        ListBox list(&window);
        list.widget()->setGeometry(0, 0, 200, 16 * 10 + 2); // ten rows show
        for (int i = 0; i < 40; ++i)
            list.AddItem(QStringLiteral("row %1").arg(i));
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // "scroll 20, clear, fill 15" becomes three steps; trimming removes the space after each
        // comma, which would otherwise make the first word empty. Skipping empty parts lets the
        // untouched case run no step.
        for (const QString &step : change.split(u',', Qt::SkipEmptyParts)) {
            const QStringList words = step.trimmed().split(u' ');
            if (words[0] == u"scroll") {
                list.setTopIndex(words[1].toInt());
            } else if (words[0] == u"clear") {
                list.Clear();
            } else if (words[0] == u"fill") {
                QStringList rows;
                for (int i = 0; i < words[1].toInt(); ++i)
                    rows << QStringLiteral("new row %1").arg(i);
                list.AddItems(rows);
            } else if (words[0] == u"remove") {
                // The last index is worked out anew on each pass because the list shrinks:
                // removing five takes rows 39 down to 35.
                for (int i = 0; i < words[1].toInt(); ++i)
                    list.RemoveItem(list.ListCount() - 1);
            } else if (words[0] == u"taller") {
                list.widget()->setGeometry(0, 0, 200, 16 * 20 + 2);
            }
        }
        // Read straight after the last step, before any wait for the window, so the answer may not
        // depend on the list having been redrawn.
        QCOMPARE(list.TopIndex(), top);
        // Once drawn, that row is the one at the top of the list.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(list.TopIndex(), top);
        // An emptied list reports 0 although no row lies under the point, so there is nothing to
        // compare.
        if (list.ListCount() > 0)
            QCOMPARE(list.widget()->indexAt(QPoint(2, 2)).row(), top);
    }

    // A one-pixel grey border, drawn bright while the list has the focus; the list's colours are
    // for its rows, its scroll bar keeps the application's.
    void listBorderAndScrollBarColours()
    {
        QWidget window;
        ListBox list(&window);
        list.widget()->setGeometry(0, 0, 200, 16 * 10 + 2);
        list.setForeColor(0x00FFFF);
        list.setBackColor(0x000000);
        // Far more rows than fit, so the list has something to scroll and the scroll bar a use.
        for (int i = 0; i < 40; ++i)
            list.AddItem(QStringLiteral("row %1").arg(i));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(list.widget()->frameWidth(), 1);
        // The list may have taken the focus when the window was shown, which would draw the bright
        // border instead of the grey one.
        list.widget()->clearFocus();
        const QImage drawn = list.widget()->grab().toImage();
        const QColor border(0x3a, 0x3a, 0x4a);
        QCOMPARE(drawn.pixelColor(0, 0), border);
        // Halfway down the right edge, which shows that the border also runs there and not just in
        // the corner.
        QCOMPARE(drawn.pixelColor(drawn.width() - 1, drawn.height() / 2), border);
        // One pixel in from the left and one up from the bottom: already the rows' black, so the
        // border is no wider than one pixel.
        QCOMPARE(drawn.pixelColor(1, drawn.height() - 2), QColor(Qt::black)); // the rows' colour
        const QPalette bar = list.widget()->verticalScrollBar()->palette();
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Dark, QPalette::Base})
            QCOMPARE(bar.color(role), QApplication::palette().color(role));

        list.widget()->setFocus();
        // The focus arrives only once the window is active, which can take some turns of the event
        // loop.
        QTRY_VERIFY(list.widget()->hasFocus());
        const QImage focused = list.widget()->grab().toImage();
        QCOMPARE(focused.pixelColor(0, 0), QColor(0xff, 0xff, 0x80));
        // The focus changes the border's colour but not its width.
        QCOMPARE(focused.pixelColor(1, focused.height() - 2), QColor(Qt::black));
    }

    void settingTextRunsChangeEvenWhenUnchanged()
    {
        QWidget window;
        TextBox box(&window);
        int changes = 0;
        box.Change = [&] { ++changes; };
        box.setText("a");
        box.setText("a");
        // One Change for each call, although the second sets the text already there.
        QCOMPARE(changes, 2);
        window.show();
        box.widget()->setFocus();
        QTest::keyClicks(box.widget(), "bc");
        // Two from setText plus one for each typed letter. The typing lands behind the "a", which
        // gives "abc".
        QCOMPARE(changes, 4);
        QCOMPARE(box.Text(), QString("abc"));
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
