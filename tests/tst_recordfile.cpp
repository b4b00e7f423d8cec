// The record-file format byte for byte: layouts, the end-of-file rule, errors and the code page.
#include "files/CodePage.h"
#include "files/RecordFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Pads head with filler to one full record. The head must not be longer than
// RecordFile::recordSize, since the filler count is the difference between the two.
QByteArray record(const QByteArray &head, char filler = '\0')
{
    QByteArray r = head;
    r.append(QByteArray(RecordFile::recordSize - head.size(), filler));
    return r;
}

// Builds a plain text record: a two-byte length, low byte first, then the text, then filler. A
// text of 148 bytes starts 0x94 0x00. The text must already be in the code page, because its bytes
// are counted and copied as they are.
QByteArray textRecord(const QByteArray &text, char filler = '\0')
{
    QByteArray head;
    head.append(char(text.size() & 0xFF)).append(char(text.size() >> 8)).append(text);
    return record(head, filler);
}

// The bytes are on disk when this returns, because the QFile is closed as it goes out of scope; a
// test can open the same path straight afterwards.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The marker for a file that can't be opened keeps it distinct from a file that exists but is
// empty, and shows up in the failed comparison.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. Every test that writes a file uses its own temporary folder, so
// none depends on another having run.
class TestRecordFile : public QObject
{
    Q_OBJECT

  private slots:
    void writesExactLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // The literal is split because a hex escape takes in every hex digit after it, and a, b
        // and c are hex digits. The explicit size 5 is needed because the zero byte would
        // otherwise end the string.
        QTest::newRow("abc") << "abc"
                             << record(QByteArray("\x03\x00"
                                                  "abc",
                                                  5));
        QTest::newRow("empty") << "" << record(QByteArray("\x00\x00", 2));
        QTest::newRow("one byte") << "x" << textRecord("x");
        // The longest text that fits: 148 bytes and the two-byte length make 150, leaving no
        // filler.
        QTest::newRow("148 bytes") << QString(148, u'z') << textRecord(QByteArray(148, 'z'));
        // The length counts code page bytes: these five characters take five bytes here, though
        // eight in UTF-8.
        QTest::newRow("code page") << QString::fromUtf8("Åse €") << textRecord("\xC5se \x80");
    }
    void writesExactLayout()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        auto file = RecordFile::open(path);
        QVERIFY(file.ok());
        QVERIFY((*file)->writeText(text));
        // Closed before the bytes are compared, with the result of closing checked as well.
        QVERIFY((*file)->close());
        QCOMPARE(readBytes(path), expected);
    }

    void refusesTooLongOrUnencodableTextAndWritesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("149 bytes") << QString(149, u'z') << "149 bytes";
        QTest::newRow("no such character") << QString::fromUtf8("Ж") << "U+0416";
    }
    // The "A" written first makes the refused text record 2, which the message must name along
    // with the path. The final comparison shows that the refusal left neither a partial record nor
    // padding behind the first one.
    void refusesTooLongOrUnencodableTextAndWritesNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        auto file = RecordFile::open(path);
        QVERIFY((*file)->writeText("A"));
        auto error = (*file)->writeText(text);
        QVERIFY(!error);
        QVERIFY2(error.error().message.contains(messagePart), qPrintable(error.error().message));
        QVERIFY(error.error().message.contains("record 2"));
        QVERIFY(error.error().message.contains(path));
        QVERIFY((*file)->close());
        QCOMPARE(readBytes(path), textRecord("A"));
    }

    void readLoopMakesOneReadMoreThanRecords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        // Filler of any content is ignored, including the remains of a longer text.
        writeBytes(path, textRecord("A", 'q') + textRecord("B", '\xFF') + textRecord("C"));
        auto file = RecordFile::open(path);
        QVERIFY(file.ok());
        QStringList values;
        QList<bool> ends;
        // atEnd() turns true only after a read that found no whole record, not when the last one
        // has been consumed. Three records therefore give four passes, the fourth yielding an
        // empty text.
        while (!(*file)->atEnd()) {
            auto text = (*file)->readText();
            QVERIFY(text.ok());
            values << *text;
            ends << (*file)->atEnd();
        }
        QCOMPARE(values, QStringList({"A", "B", "C", ""}));
        QCOMPARE(ends, QList<bool>({false, false, false, true}));
    }

    // An empty text comes back both for a record of length zero and for a read past the end, so
    // only atEnd() tells them apart.
    void emptyRecordDoesNotEndTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        writeBytes(path, textRecord(""));
        auto file = RecordFile::open(path);
        QCOMPARE(*(*file)->readText(), QString());
        QVERIFY(!(*file)->atEnd());
        QCOMPARE(*(*file)->readText(), QString());
        QVERIFY((*file)->atEnd());
    }

    void missingFileIsCreatedEmptyAndNeverTruncated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.dta");
        {
            auto file = RecordFile::open(path);
            QVERIFY(file.ok());
            // Even a file with no bytes is not at its end until one read has been tried.
            QVERIFY(!(*file)->atEnd());
            QCOMPARE(*(*file)->readText(), QString());
            QVERIFY((*file)->atEnd());
            QVERIFY((*file)->close());
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile(path).size(), 0);

        writeBytes(path, textRecord("keep"));
        auto again = RecordFile::open(path);
        // Opening and closing without a read or write must leave existing records as they were.
        QVERIFY((*again)->close());
        QCOMPARE(readBytes(path), textRecord("keep"));
    }

    // The 70 bytes kept of the second record include its length and the whole "B", yet the text is
    // not returned: an incomplete record counts as the end of the file, not as an error.
    void partialFinalRecordReadsEmptyAndEnds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        writeBytes(path, textRecord("A") + textRecord("B").left(70));
        auto file = RecordFile::open(path);
        QCOMPARE(*(*file)->readText(), QString("A"));
        QVERIFY(!(*file)->atEnd());
        QCOMPARE(*(*file)->readText(), QString());
        QVERIFY((*file)->atEnd());
    }

    // A tagged record has a two-byte type code ahead of the length, so its text can hold 146 bytes
    // instead of 148. Type 8 is text and type 0 reads as empty; type 5 is an error even though
    // text follows it.
    void taggedRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("text") << record(QByteArray("\x08\x00\x03\x00"
                                                   "abc",
                                                   7))
                              << "abc"
                              << "";
        QTest::newRow("type 0") << record(QByteArray("\x00\x00\x03\x00"
                                                     "abc",
                                                     7))
                                << ""
                                << "";
        QTest::newRow("type 5") << record(QByteArray("\x05\x00\x03\x00"
                                                     "abc",
                                                     7))
                                << ""
                                << "type code 5";
        QTest::newRow("146 bytes")
            << record(QByteArray("\x08\x00\x92\x00", 4) + QByteArray(146, 'r'))
            << QString(146, u'r') << "";
        // Length 0x93 is 147, one over the limit. The record itself is full size, so the length
        // alone causes the error.
        QTest::newRow("147 bytes") << record(QByteArray("\x08\x00\x93\x00", 4)) << ""
                                   << "147 bytes";
    }
    void taggedRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, errorPart);
        QTemporaryDir dir;
        const QString path = dir.filePath("ini.dta");
        writeBytes(path, bytes);
        auto file = RecordFile::open(path);
        auto value = (*file)->readTagged();
        // An empty errorPart marks a row that must succeed; for the other rows the text column is
        // not looked at.
        if (errorPart.isEmpty()) {
            QVERIFY(value.ok());
            QCOMPARE(*value, text);
        } else {
            QVERIFY(!value.ok());
            QVERIFY2(value.error().message.contains(errorPart), qPrintable(value.error().message));
            QVERIFY(value.error().message.contains("record 1"));
            QVERIFY(value.error().message.contains(path));
        }
    }

    void textLengthOverRecordIsAnError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        // 0x95 is 149, one more than fits after the length. Unlike a cut-off record, a complete
        // one with an impossible length is an error.
        writeBytes(path, textRecord("ok") + record(QByteArray("\x95\x00", 2)));
        auto file = RecordFile::open(path);
        QVERIFY((*file)->readText().ok());
        auto bad = (*file)->readText();
        QVERIFY(!bad.ok());
        QVERIFY(bad.error().message.contains("record 2"));
        QVERIFY(bad.error().message.contains("149 bytes"));
    }

    void everyByteRoundTrips()
    {
        QByteArray all;
        // Starting at 1 puts byte b at index b - 1, which is why the checks below subtract one.
        for (int i = 1; i < 256; ++i)
            all.append(char(i));
        const QString text = CodePage::fromAnsi(all);
        QCOMPARE(text.size(), all.size());
        QCOMPARE(text.at(0x81 - 1), QChar(0x81));
        QCOMPARE(text.at(0x9D - 1), QChar(0x9D));
        QCOMPARE(text.at(0x80 - 1), QChar(0x20AC));
        auto back = CodePage::toAnsi(text);
        QVERIFY(back.ok());
        QCOMPARE(*back, all);

        // Through a file: the five undefined bytes survive a read and a write.
        QTemporaryDir dir;
        const QString in = dir.filePath("in.dta"), out = dir.filePath("out.dta");
        const QByteArray odd("\x81\x8D\x8F\x90\x9D", 5);
        writeBytes(in, textRecord(odd));
        auto reader = RecordFile::open(in);
        const QString name = *(*reader)->readText();
        auto writer = RecordFile::open(out);
        QVERIFY((*writer)->writeText(name));
        QVERIFY((*writer)->close());
        QCOMPARE(readBytes(out), textRecord(odd));
    }

    void readOnlyFileReadsButRefusesWrites()
    {
        // Root can write to a file whatever its mode, so the refusal could not be seen.
        if (geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir dir;
        const QString path = dir.filePath("x.dta");
        writeBytes(path, textRecord("A"));
        // Set after the record is written, since writeBytes needs write access itself.
        QFile::setPermissions(path, QFile::ReadOwner);
        auto file = RecordFile::open(path);
        QVERIFY(file.ok());
        QCOMPARE(*(*file)->readText(), QString("A"));
        QVERIFY(!(*file)->writeText("B"));
        QCOMPARE(readBytes(path), textRecord("A"));
    }

    // open() creates a missing file but not the folder it belongs in.
    void missingFolderIsAnErrorNamingIt()
    {
        auto file = RecordFile::open("/nonexistent-skalvor/lib/exclude.dta");
        QVERIFY(!file.ok());
        QVERIFY(file.error().message.contains("/nonexistent-skalvor/lib"));
        QVERIFY(file.error().message.contains("does not exist"));
    }
};

// No application object is created; these tests need only files and values, not an event loop.
QTEST_APPLESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
