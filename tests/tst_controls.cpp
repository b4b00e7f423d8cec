// The control behaviours the handlers rely on: Click cascades, Change on every setting, Scroll.
#include "ui/controls/ListBox.h"
#include "ui/controls/TextBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT

  private:
    struct Fixture
    {
        QWidget window;
        ListBox list{&window};
        QStringList log;
        Fixture()
        {
            window.resize(300, 300);
            list.widget()->setGeometry(0, 0, 200, 16 * 10 + 2);
            for (int i = 0; i < 40; ++i)
                list.AddItem(QStringLiteral("row %1").arg(i));
            list.Click = [this] { log << QStringLiteral("click %1").arg(list.ListIndex()); };
            list.Scroll = [this] { log << QStringLiteral("scroll %1").arg(list.TopIndex()); };
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            log.clear();
        }
        QPoint rowCentre(int row)
        {
            return list.rowRect(row).center();
        }
    };

  private slots:
    void settingListIndexRunsClickBeforeReturning()
    {
        Fixture f;
        int seenInside = -2;
        f.list.Click = [&] { seenInside = f.list.ListIndex(); };
        f.list.setListIndex(5);
        QCOMPARE(seenInside, 5);
        // The same index again runs Click again.
        seenInside = -2;
        f.list.setListIndex(5);
        QCOMPARE(seenInside, 5);
    }

    void nothingSelectedReadsMinusOneAndEmptyText()
    {
        Fixture f;
        QCOMPARE(f.list.ListIndex(), -1);
        QCOMPARE(f.list.List(-1), QString());
        QCOMPARE(f.list.List(99), QString());
        f.list.setListIndex(3);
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
        f.log.clear();
        f.list.widget()->setFocus();
        QTest::keyClick(f.list.widget(), Qt::Key_Down);
        QCOMPARE(f.log, QStringList{"click 3"});
        f.log.clear();
        // A right press or a press below the last row selects nothing.
        QTest::mouseClick(f.list.widget()->viewport(), Qt::RightButton, {}, f.rowCentre(6));
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.list.ListIndex(), 3);
    }

    void keysThatScrollRaiseScroll()
    {
        Fixture f;
        f.list.widget()->setFocus();
        f.list.setListIndex(0);
        f.log.clear();
        QTest::keyClick(f.list.widget(), Qt::Key_PageDown);
        QTest::keyClick(f.list.widget(), Qt::Key_PageDown);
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
        QCOMPARE(f.log.last(), QString("scroll 7"));
        f.list.setTopIndex(39); // ten rows show: the last top row is 30
        QCOMPARE(f.list.TopIndex(), 30);
    }

    void settingTextRunsChangeEvenWhenUnchanged()
    {
        QWidget window;
        TextBox box(&window);
        int changes = 0;
        box.Change = [&] { ++changes; };
        box.setText("a");
        box.setText("a");
        QCOMPARE(changes, 2);
        window.show();
        box.widget()->setFocus();
        QTest::keyClicks(box.widget(), "bc");
        QCOMPARE(changes, 4);
        QCOMPARE(box.Text(), QString("abc"));
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
