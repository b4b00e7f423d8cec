// Library paths composed with "\" reach the file system as native paths, letter case repaired.
#include "files/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLibraryPath : public QObject
{
    Q_OBJECT

  private slots:
    void separatorsAndCase()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(QDir(root).mkpath("mp3/ABBA/Gold"));
        QVERIFY(QDir(root).mkpath("mp3/Twin/x"));
        QVERIFY(QDir(root).mkpath("mp3/twin/x"));
        QFile(root + "/mp3/ABBA/Gold/SOS.MP3").open(QIODevice::WriteOnly);

        // Exact paths only change their separators.
        QCOMPARE(LibraryPath::toNative(root + "\\mp3\\ABBA\\Gold"), root + "/mp3/ABBA/Gold");
        // One sibling differing in case is taken, at every depth.
        QCOMPARE(LibraryPath::toNative(root + "\\MP3\\abba\\gold\\SOS.mp3"),
                 root + "/mp3/ABBA/Gold/SOS.MP3");
        // Two candidates: nothing is guessed.
        QCOMPARE(LibraryPath::toNative(root + "\\mp3\\TWIN"), root + "/mp3/TWIN");
        // A missing part stays as written, and so does what follows it.
        QCOMPARE(LibraryPath::toNative(root + "\\mp3\\Nobody\\Song.mp3"),
                 root + "/mp3/Nobody/Song.mp3");
        // Relative paths (an empty library root) stay relative.
        QCOMPARE(LibraryPath::toNative("mp3"), QString("mp3"));
    }
};

QTEST_APPLESS_MAIN(TestLibraryPath)
#include "tst_librarypath.moc"
