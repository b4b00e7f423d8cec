// Killing the program in the middle of saving the exclusion list leaves exactly the old list or
// exactly the new one.
#include "files/RecordFile.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestCrashSafe : public QObject
{
    Q_OBJECT

  private slots:
    void killedMidSaveLeavesAWholeList()
    {
        QSet<QByteArray> wholeLists;
        for (int size : {0, 1, 100, 7, 500}) {
            QByteArray bytes;
            for (int i = 0; i < size; ++i)
                bytes +=
                    *RecordFile::encodeText(QStringLiteral("List %1 artist %2").arg(size).arg(i));
            wholeLists.insert(bytes);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("exclude.dta");
        const QString program = QStringLiteral(SAVE_LOOP_PROGRAM);
        // Each round lets the saver finish a few saves, then kills it at a seeded moment while
        // it goes on saving; no round depends on how fast the machine is.
        QRandomGenerator moments(20261213);
        int kills = 0;
        QSet<qint64> sizesSeen;
        for (int round = 0; round < 150; ++round) {
            QProcess saver;
            saver.start(program, {path});
            QVERIFY(saver.waitForStarted());
            for (int saves = 0; saves < 1 + round % 5;) {
                QVERIFY2(saver.canReadLine() || saver.waitForReadyRead(60'000),
                         "the saver stopped saving");
                while (saver.canReadLine()) {
                    saver.readLine();
                    ++saves;
                }
            }
            QThread::usleep(moments.bounded(0, 3000));
            saver.kill(); // SIGKILL
            QVERIFY(saver.waitForFinished());
            if (saver.exitStatus() == QProcess::CrashExit)
                ++kills;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly)); // a save finished, so a list is there
            const QByteArray bytes = file.readAll();
            QVERIFY2(wholeLists.contains(bytes),
                     qPrintable(QStringLiteral("round %1: %2 bytes, not a whole list")
                                    .arg(round)
                                    .arg(bytes.size())));
            sizesSeen.insert(bytes.size());
        }
        qInfo("killed %d times; the file held %lld different whole lists", kills,
              qint64(sizesSeen.size()));
        QCOMPARE(kills, 150); // the saver never gave up on its own
    }
};

QTEST_APPLESS_MAIN(TestCrashSafe)
#include "tst_crashsafe.moc"
