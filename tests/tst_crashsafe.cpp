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
        const QString program = QStringLiteral(SKALVOR_BINARY_DIR) + "/tests/save_loop";
        int kills = 0;
        QSet<qint64> sizesSeen;
        for (int round = 0; round < 150; ++round) {
            QProcess saver;
            saver.start(program, {path});
            QVERIFY(saver.waitForStarted());
            QThread::usleep(QRandomGenerator::global()->bounded(2000, 25000));
            saver.kill(); // SIGKILL
            QVERIFY(saver.waitForFinished());
            if (saver.exitStatus() == QProcess::CrashExit)
                ++kills;
            if (!QFile::exists(path))
                continue; // killed before its first save finished
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(wholeLists.contains(bytes),
                     qPrintable(QStringLiteral("round %1: %2 bytes, not a whole list")
                                    .arg(round)
                                    .arg(bytes.size())));
            sizesSeen.insert(bytes.size());
        }
        qInfo("killed %d times; the file held %lld different whole lists", kills,
              qint64(sizesSeen.size()));
        QVERIFY(kills > 100);
        QVERIFY(sizesSeen.size() > 1);
    }
};

QTEST_APPLESS_MAIN(TestCrashSafe)
#include "tst_crashsafe.moc"
