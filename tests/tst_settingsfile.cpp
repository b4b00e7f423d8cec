// ini.dta: two records read into the library root and the player command, whatever its length.
#include "files/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes ini.dta byte for byte into a fresh temporary directory, reads it through
// SettingsFile::read and compares the two settings that come back. The table-driven test covers
// files of 0 to 450 bytes, and the other two cover an absent file and a damaged first record. The
// tests share no state, so they can run in any order.
class TestSettingsFile : public QObject
{
    Q_OBJECT

  private slots:
    void readsWhateverIsThere_data()
    {
        // The size is passed because the bytes contain zeros, where a plain C string would end.
        // 0x0A is the path's length, low byte first: 4 bytes of prefix + 10 of text = 14.
        QByteArray root("\x08\x00\x0A\x00"
                        "/music/lib",
                        14);
        // Zeros fill the record to its fixed 150 bytes, so the next one starts at offset 150.
        root.append(QByteArray(150 - root.size(), '\0'));
        // This record has only the two length bytes (0x0B = 11). The literal is split because the
        // c of cmus would otherwise be read as another hex digit of \x00.
        QByteArray player("\x0B\x00"
                          "cmus-remote",
                          13);
        player.append(QByteArray(150 - player.size(), '\0'));

        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("player");
        QTest::newRow("0 bytes") << QByteArray() << ""
                                 << "";
        QTest::newRow("150 bytes") << root << "/music/lib"
                                   << "";
        QTest::newRow("300 bytes") << root + player << "/music/lib"
                                   << "cmus-remote";
        QTest::newRow("extra records ignored") << root + player + player << "/music/lib"
                                               << "cmus-remote";
    }
    void readsWhateverIsThere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, root);
        QFETCH(QString, player);
        QTemporaryDir dir;
        const QString path = dir.filePath("ini.dta");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        auto settings = SettingsFile::read(path);
        QVERIFY(settings.ok());
        QCOMPARE(settings->libraryRoot, root);
        QCOMPARE(settings->playerCommand, player);
        QCOMPARE(QFile(path).size(), bytes.size()); // read, never written
    }

    void missingFileIsLeftBehindEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ini.dta");
        auto settings = SettingsFile::read(path);
        QVERIFY(settings.ok());
        QVERIFY(settings->libraryRoot.isEmpty());
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile(path).size(), 0);
    }

    void damagedRootNamesFileAndRecord()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ini.dta");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length bytes FF 00 claim 255 characters, but only 146 bytes of the record follow.
        QByteArray bad("\x08\x00\xFF\x00", 4);
        bad.append(QByteArray(146, 'x'));
        f.write(bad);
        f.close();
        auto settings = SettingsFile::read(path);
        QVERIFY(!settings.ok());
        QVERIFY(settings.error().message.contains(path));
        QVERIFY(settings.error().message.contains("record 1"));
    }
};

QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
