// Both catalogue engines on the same data: artists, counts, totals, the search's matching and
// order, and the errors of broken catalogues.
#include "CatalogueWriter.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueSearch.h"
#include "catalogue/FileNameIndex.h"
#include "catalogue/JetCatalogue.h"
#include "library/LibraryTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

// The macro has to expand to a string literal, since QStringLiteral takes it at compile time.
// Tests that need a damaged or changing fixture write their own copy into m_dir and leave this
// folder as it is.
const QString dataDir = QStringLiteral(SKALVOR_TEST_DATA);

// Holds pointers to string literals in UTF-8, so nothing is owned or freed; users must convert
// with QString::fromUtf8, or names such as "Smørbukk" come out wrong. Paths run from the artist's
// folder down, with backslashes.
struct DataRow
{
    const char *name;
    const char *path;
};

// The Data table of the small fixture, in its row order.
const DataRow smallData[] = {
    {"Dancing Queen.mp3", "ABBA\\Dancing Queen.mp3"},
    {"Waterloo.mp3", "ABBA\\Waterloo.mp3"},
    {"LOVE song.mp3", "ABBA\\LOVE song.mp3"},
    {"Mamma Mia.mp3", "ABBA\\Gold\\Mamma Mia.mp3"},
    {"Fernando.mp3", "ABBA\\Gold\\Fernando.mp3"},
    {"SOS.mp3", "ABBA\\SOS.mp3"},
    {"ABBA Gold.m3u", "ABBA\\ABBA Gold.m3u"},
    {"Song One.mp3", "Blue\\Song One.mp3"},
    {"Song One.mp3", "Blue\\Album X\\Song One.mp3"},
    {"love Song.MP3", "Blue\\love Song.MP3"},
    {"Rock'n'Roll Star.mp3", "Blue\\Rock'n'Roll Star.mp3"},
    {"All Rise.mp3", "Blue\\All Rise.mp3"},
    {"One Love.mp3", "Blue\\Album X\\One Love.mp3"},
    {"100% Blue.mp3", "Blue\\100% Blue.mp3"},
    {"Fly By.mp3", "Blue\\Fly By.mp3"},
    {"Café.mp3", "Cæcilie Norby\\Café.mp3"},
    {"Life Is Good.mp3", "Cæcilie Norby\\Life Is Good.mp3"},
    {"Street of Dreams.mp3", "Cæcilie Norby\\Arabesque\\Street of Dreams.mp3"},
    {"My Corner of the Sky.mp3", "Cæcilie Norby\\My Corner of the Sky.mp3"},
    {"Smørbukk.mp3", "Åse Kleveland\\Smørbukk.mp3"},
    {"Sommerfuglen.mp3", "Åse Kleveland\\Sommerfuglen.mp3"},
    {"Intet er nytt under solen.mp3", "Åse Kleveland\\Intet er nytt under solen.mp3"},
    {"Peaches en Regalia.mp3", "Zappa\\Hot Rats\\Peaches en Regalia.mp3"},
    {"Peaches_en_Regalia (live).mp3", "Zappa\\Peaches_en_Regalia (live).mp3"},
    {"Willie the Pimp.mp3", "Zappa\\Hot Rats\\Willie the Pimp.mp3"},
    {"Cosmik Debris.mp3", "Zappa\\Apostrophe (')\\Cosmik Debris.mp3"},
    {"Don't Eat the Yellow Snow.mp3", "Zappa\\Apostrophe (')\\Don't Eat the Yellow Snow.mp3"},
    {"Bobby Brown.mp3", "Zappa\\Bobby Brown.mp3"},
    {"Zappa live.m3u", "Zappa\\Zappa live.m3u"},
    {"Muffin Man.mp3", "Zappa\\Muffin Man.mp3"},
};

// Ends the whole test program when a statement fails, so callers need no check and a mistake in
// the fixture's SQL cannot pass for an error of the catalogue code under test.
void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("sql failed: %s", message);
}

// The small fixture's content written as SQLite by our own code; `tweak` runs last.
QString makeSqliteTwin(const QString &folder, const QString &tweak = QString(),
                       bool countsAsText = false)
{
    // The name is fixed, so a second call with the same folder replaces the file behind a path
    // returned earlier. A test that needs its catalogue to outlive the next call must copy it
    // first.
    const QString path = folder + QStringLiteral("/twin.db");
    // CREATE TABLE would fail on the tables of an earlier twin, and exec() would then end the
    // program.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The count columns are declared without a type on purpose: SQLite then stores a value in the
    // form it is given. With INTEGER columns the text '12' would be turned into the number 12, and
    // the countsAsText twin would no longer differ from the plain one.
    exec(db, "CREATE TABLE Artister (ID INTEGER, Artist TEXT, melodier, album);"
             "CREATE TABLE Total (Totalt, Album, Artister);"
             "CREATE TABLE Data (ID INTEGER, filnavn TEXT, Path TEXT, Artist TEXT);");
    // These counts are data of their own and do not follow from the rows of smallData: ABBA has 12
    // songs here but 7 rows there. The order gives the row numbers that other tests use, so
    // Cæcilie Norby is row 4.
    const char *artists[][3] = {{"ABBA", "12", "2"},          {"Blue", "10", "2"},
                                {"blue note trio", "0", "0"}, {"Cæcilie Norby", "7", "1"},
                                {"Åse Kleveland", "3", "0"},  {"Zappa", "40", "9"}};
    int id = 1;
    for (const auto &a : artists) {
        // Puts quotes around the count or leaves it bare: ABBA's 12 is inserted as '12' when
        // countsAsText is set, else as 12.
        const QString q = countsAsText ? QStringLiteral("'%1'") : QStringLiteral("%1");
        exec(db, QStringLiteral("INSERT INTO Artister VALUES (%1, '%2', %3, %4);")
                     .arg(id++)
                     .arg(QString::fromUtf8(a[0]), q.arg(a[1]), q.arg(a[2])));
    }
    // The second row (1, 2, 3) is there to be ignored, as the totals are read from the first. In
    // the text variant the song total is the real number 14045.0, which still has to be shown as
    // "14045".
    exec(db,
         countsAsText
             ? "INSERT INTO Total VALUES (14045.0, 1203, 6); INSERT INTO Total VALUES (1, 2, 3);"
             : "INSERT INTO Total VALUES (14045, 1203, 6); INSERT INTO Total VALUES (1, 2, 3);");
    id = 1;
    for (const DataRow &row : smallData) {
        QString name = QString::fromUtf8(row.name), p = QString::fromUtf8(row.path);
        // A quote inside an SQL string is written twice: Rock'n'Roll becomes Rock''n''Roll.
        // Undoubled, it would end the string early and the insert would fail.
        name.replace(u'\'', QStringLiteral("''"));
        p.replace(u'\'', QStringLiteral("''"));
        // Name and path go in through one arg() call, which fills both places in a single pass; a
        // percent sign and digit in a name could otherwise be taken for the place of the path.
        exec(db, QStringLiteral("INSERT INTO Data VALUES (%1, '%2', '%3', 'x');")
                     .arg(id++)
                     .arg(name, p));
    }
    // Runs when the tables are filled, so a tweak can update, empty or drop what was just written.
    if (!tweak.isEmpty())
        exec(db, tweak);
    // Closed before the path is handed out, so the code under test opens a finished file that no
    // other connection holds.
    sqlite3_close(db);
    return path;
}

} // namespace

// The tests share one temporary folder and reuse fixed file names in it, such as twin.db and
// reader.sh. A test must therefore write or remove its files before relying on them, and not
// expect those of an earlier test to be unchanged.
class TestCatalogue : public QObject
{
    Q_OBJECT

  private:
    QTemporaryDir m_dir;

    // Turns an engine name from engines() into a catalogue to open. The two Jet names give
    // fixtures from dataDir; the SQLite ones write twin.db anew on each call. A name not matched
    // above falls through to the plain twin, so a misspelt engine would be tested as SQLite.
    QString engineFile(const QString &engine)
    {
        if (engine == u"jet")
            return dataDir + QStringLiteral("/catalogue-small.mdb");
        if (engine == u"jet-textcounts")
            return dataDir + QStringLiteral("/catalogue-textcounts.mdb");
        if (engine == u"sqlite-textcounts")
            return makeSqliteTwin(m_dir.path(), QString(), true);
        return makeSqliteTwin(m_dir.path());
    }

    // A stand-in for the Access reader: a shell script that first writes its process number to
    // NAME.pid, so that a test can tell whether it still runs.
    QString writeReader(const QString &name, const QByteArray &script)
    {
        const QString path = m_dir.filePath(name + ".sh");
        // A number left by an earlier case would make a wait for the new reader succeed before
        // that reader has started.
        QFile::remove(m_dir.filePath(name + ".pid"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The number is written before the script's own commands run, so once it can be read the
        // reader is known to be running. Scripts that go on with exec keep the same process
        // number, which lets readerGone() follow them.
        file.write("#!/bin/sh\necho $$ > '" + m_dir.filePath(name + ".pid").toUtf8() + "'\n" +
                   script + "\n");
        // Closing flushes the text to the file. The script then needs both read and execute
        // permission, because the shell named in its first line has to read it.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Empty while the file is missing, and also in the short moment when the shell has created it
    // but not yet written to it. Callers therefore wait for a non-empty answer, not for the file.
    QString readerPid(const QString &name)
    {
        QFile file(m_dir.filePath(name + ".pid"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed())
                                              : QString();
    }
    // Whether the reader that wrote NAME.pid has ended and been reaped.
    bool readerGone(const QString &name)
    {
        // A killed process keeps its entry in /proc until its parent has waited for it, so a
        // missing entry shows both. An empty number counts as not gone; otherwise a reader that
        // was never started would pass.
        const QString pid = readerPid(name);
        return !pid.isEmpty() && !QFileInfo::exists("/proc/" + pid);
    }

    // Rows for a test that must hold on each engine, with counts stored as numbers and as text.
    // The names are those that engineFile() understands.
    void engines()
    {
        QTest::addColumn<QString>("engine");
        for (const char *e : {"jet", "jet-textcounts", "sqlite", "sqlite-textcounts"})
            QTest::newRow(e) << QString::fromLatin1(e);
    }

  private slots:
    // One set of expected values serves all four engine rows: text and numeric counts must end as
    // the same integers.
    void loadsArtistsCountsAndFirstTotalsRow_data() { engines(); }
    void loadsArtistsCountsAndFirstTotalsRow()
    {
        QFETCH(QString, engine);
        auto catalogue = openCatalogue(engineFile(engine));
        // The message may be built even when the check passes, so error() is asked for only after
        // a failure.
        QVERIFY2(catalogue.ok(), qPrintable(catalogue ? QString() : catalogue.error().message));
        auto artists = (*catalogue)->readArtists();
        QVERIFY(artists.ok());
        QStringList names;
        QList<int> songs, albums;
        for (const ArtistRow &row : *artists) {
            names << row.artist;
            songs << row.songs;
            albums << row.albums;
        }
        // The rows come back as stored, not sorted: Åse Kleveland stands before Zappa, and "blue
        // note trio" keeps its small letters.
        QCOMPARE(names, QStringList({"ABBA", "Blue", "blue note trio", "Cæcilie Norby",
                                     "Åse Kleveland", "Zappa"}));
        QCOMPARE(songs, QList<int>({12, 10, 0, 7, 3, 40}));
        QCOMPARE(albums, QList<int>({2, 2, 0, 1, 0, 9}));
        auto totals = (*catalogue)->readTotals();
        QVERIFY(totals.ok());
        // Totals are compared as text. An answer of "1" here would mean that the twin's second
        // Total row had been read instead of the first.
        QCOMPARE(totals->songs, QString("14045"));
        QCOMPARE(totals->albums, QString("1203"));
        QCOMPARE(totals->artists, QString("6"));
    }

    void searchMatchesAndOrdersAlikeOnBothEngines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        // The paths are listed in the order the search must give, which is not the order of the
        // rows. For "love", Blue\love Song.MP3 is stored before Blue\Album X\One Love.mp3 but
        // comes after it in the result.
        QTest::newRow("case of every letter")
            << "love"
            << QStringList{"ABBA\\LOVE song.mp3", "Blue\\Album X\\One Love.mp3",
                           "Blue\\love Song.MP3"};
        // The pattern's Ø has to match the ø of "Smørbukk", so folding only the letters A to Z
        // would find nothing.
        QTest::newRow("non-ASCII folding") << "SMØR" << QStringList{"Åse Kleveland\\Smørbukk.mp3"};
        QTest::newRow("accented capital") << "CAFÉ" << QStringList{"Cæcilie Norby\\Café.mp3"};
        QTest::newRow("quote is plain text")
            << "rock'n'roll" << QStringList{"Blue\\Rock'n'Roll Star.mp3"};
        // The underscore stands for the space in "Peaches en" as well as for the real underscore
        // in "Peaches_en", hence two hits.
        QTest::newRow("underscore is any character")
            << "peaches_en"
            << QStringList{"Zappa\\Hot Rats\\Peaches en Regalia.mp3",
                           "Zappa\\Peaches_en_Regalia (live).mp3"};
        // Here the percent sign covers "cing " between "Dan" and "Queen". It may cover several
        // characters, where an underscore takes one.
        QTest::newRow("percent is any run")
            << "dan%queen" << QStringList{"ABBA\\Dancing Queen.mp3"};
        // Equal names are two hits, told apart by their paths: "Album X\..." sorts before "Song
        // One.mp3", though it is the later row of the two.
        QTest::newRow("same name, two folders")
            << "song one" << QStringList{"Blue\\Album X\\Song One.mp3", "Blue\\Song One.mp3"};
        QTest::newRow("playlists too")
            << ".m3u" << QStringList{"ABBA\\ABBA Gold.m3u", "Zappa\\Zappa live.m3u"};
        QTest::newRow("nothing") << "xyzzy" << QStringList{};
    }
    void searchMatchesAndOrdersAlikeOnBothEngines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        // Both ways to search are held to the same answer: the single search straight from the
        // file, and CatalogueSearch, which keeps the names between searches.
        for (const QString engine : {"jet", "sqlite"}) {
            auto found = searchCatalogueFile(engineFile(engine), FileNamePattern(text));
            QVERIFY(found.ok());
            QCOMPARE(*found, paths);
            // Read in the background, then kept: the same rows both times.
            CatalogueSearch search;
            search.prepare(engineFile(engine));
            for (int round = 0; round < 2; ++round) {
                auto hits = search.find(engineFile(engine), FileNamePattern(text));
                QVERIFY2(hits.ok(), qPrintable(hits.ok() ? QString() : hits.error().message));
                QCOMPARE(hits->paths(), paths);
            }
        }
    }

    // An empty artist table is a valid answer and no error. The totals still need their row, which
    // here holds 0; a Total table without rows is an error, as brokenCataloguesNameTheProblem()
    // checks.
    void emptyCatalogue()
    {
        auto catalogue = openCatalogue(dataDir + QStringLiteral("/catalogue-empty.mdb"));
        QVERIFY(catalogue.ok());
        QVERIFY((*catalogue)->readArtists()->empty());
        QCOMPARE((*catalogue)->readTotals()->songs, QString("0"));
    }

    void countConversions_data()
    {
        // The value is pasted into the UPDATE as SQL, so it brings its own quotes where text is
        // meant: '17' is stored as text, 12.5 as a real number.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("songs");
        // 12.5 and 13.5 are needed together: rounding halves up would give 13 for the first, and
        // cutting off the fraction would give 13 for the second.
        QTest::newRow("half rounds to even down") << "12.5" << 12;
        QTest::newRow("half rounds to even up") << "13.5" << 14;
        // Squeezed into a signed 16-bit integer, 40000 would come out as 40000 - 65536 = -25536.
        QTest::newRow("above 16 bits is shown as it is") << "40000" << 40000;
        QTest::newRow("digits as text") << "'17'" << 17;
        QTest::newRow("negative") << "-3" << -3;
    }
    void countConversions()
    {
        QFETCH(QString, value);
        QFETCH(int, songs);
        // ID 1 is ABBA, the first row stored, which is the row that front() looks at below.
        auto catalogue = openCatalogue(makeSqliteTwin(
            m_dir.path(),
            QStringLiteral("UPDATE Artister SET melodier = %1 WHERE ID = 1;").arg(value)));
        auto artists = (*catalogue)->readArtists();
        QVERIFY(artists.ok());
        QCOMPARE(artists->front().songs, songs);
    }

    void brokenCataloguesNameTheProblem_data()
    {
        // The tweaks leave a sound SQLite file behind, so opening it must still succeed; the fault
        // has to surface in the step named beside it.
        QTest::addColumn<QString>("tweak");
        QTest::addColumn<QString>("step"); // artists, totals or search
        QTest::addColumn<QStringList>("messageParts");
        QTest::newRow("missing table") << "DROP TABLE Total;"
                                       << "totals" << QStringList{"Total"};
        QTest::newRow("missing field") << "ALTER TABLE Artister DROP COLUMN album;"
                                       << "artists" << QStringList{"Artister", "album"};
        // ID 4 is also the fourth row of the table, which is what "row 4" in the message refers
        // to. The rows before it are valid, so the reading has to get that far before it fails.
        QTest::newRow("NULL count") << "UPDATE Artister SET melodier = NULL WHERE ID = 4;"
                                    << "artists" << QStringList{"melodier", "row 4", "NULL"};
        QTest::newRow("count no number") << "UPDATE Artister SET album = 'many' WHERE ID = 2;"
                                         << "artists" << QStringList{"album", "row 2", "many"};
        // 3000000000 fits SQLite's 64-bit integers but lies above 2147483647, the largest 32-bit
        // int. It must be refused and not wrapped to a negative count.
        QTest::newRow("count out of range")
            << "UPDATE Artister SET album = 3000000000 WHERE ID = 2;"
            << "artists" << QStringList{"album", "out of range"};
        QTest::newRow("NULL name") << "UPDATE Artister SET Artist = NULL WHERE ID = 3;"
                                   << "artists" << QStringList{"Artist", "row 3"};
        QTest::newRow("Total without rows") << "DELETE FROM Total;"
                                            << "totals" << QStringList{"Total", "no row"};
        QTest::newRow("NULL total") << "UPDATE Total SET Album = NULL;"
                                    << "totals" << QStringList{"Album", "NULL"};
        // The name still matches the pattern "sos" and only the path is gone. The search must
        // report that and not quietly leave the hit out.
        QTest::newRow("NULL path of a hit")
            << "UPDATE Data SET Path = NULL WHERE filnavn = 'SOS.mp3';"
            << "search" << QStringList{"Data", "Path", "NULL"};
    }
    void brokenCataloguesNameTheProblem()
    {
        QFETCH(QString, tweak);
        QFETCH(QString, step);
        QFETCH(QStringList, messageParts);
        const QString path = makeSqliteTwin(m_dir.path(), tweak);
        auto catalogue = openCatalogue(path);
        QVERIFY(catalogue.ok());
        QString message;
        if (step == u"artists")
            message = (*catalogue)->readArtists().error().message;
        else if (step == u"totals")
            message = (*catalogue)->readTotals().error().message;
        else
            message = searchCatalogueFile(path, FileNamePattern("sos")).error().message;
        // Asked in every case, whatever the step: the message must tell which catalogue is at
        // fault.
        QVERIFY2(message.contains(path), qPrintable(message));
        for (const QString &part : messageParts)
            QVERIFY2(message.contains(part), qPrintable(message));
    }

    // libmdb runs in its own reader process: whatever the reader does on a bad file, the
    // program gets a message naming the file and goes on.
    void accessReaderFailuresNameTheFile_data()
    {
        QTest::addColumn<QString>("script"); // the stand-in reader; empty: none installed
        QTest::addColumn<QStringList>("messageParts");
        // The shell kills itself with a signal, so the reader ends by a crash and not with an exit
        // code.
        QTest::newRow("crashes") << "kill -SEGV $$" << QStringList{"damaged", "Artister"};
        // exec puts sleep in the shell's own place. Killing the reader then ends the sleep too,
        // and no child is left holding the output open.
        QTest::newRow("hangs") << "exec sleep 30" << QStringList{"within", "damaged"};
        // The output lacks the "SKJ1" with which the other scripts begin.
        QTest::newRow("talks nonsense") << "printf hello" << QStringList{"damaged", "no sense"};
        // Begins as a proper answer does and then ends in the middle of the table, with exit code
        // 0, so the missing rest is the only sign of trouble.
        QTest::newRow("stops early") << "printf SKJ1TRI" << QStringList{"damaged", "early"};
        // A raw string, so the backslashes reach the shell and its printf makes the bytes. In an
        // ordinary literal, C++ would turn \000 into zero bytes inside the script itself.
        QTest::newRow("says a field is missing") << R"(printf 'SKJ1X\004\001\000\000\000'; exit 3)"
                                                 << QStringList{"Artister", "no field melodier"};
        QTest::newRow("says its rows loop") << R"(printf 'SKJ1TX\005\000\000\000\000'; exit 3)"
                                            << QStringList{"damaged", "more rows"};
        QTest::newRow("is not installed")
            << QString() << QStringList{"missing", "install Skalvor again"};
    }
    void accessReaderFailuresNameTheFile()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, messageParts);
        const QString catalogue = dataDir + QStringLiteral("/catalogue-small.mdb");
        JetReaderOptions reader;
        // Keeps the "hangs" case to about half a second instead of the 30 seconds its script would
        // sleep.
        reader.timeLimitMs = 500;
        if (!script.isEmpty()) {
            reader.program = m_dir.filePath("reader.sh");
            QFile file(reader.program);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Opening has to succeed even with a reader that is broken or not there; the failure
        // belongs to the first reading of a table.
        auto opened = JetCatalogue::open(catalogue, reader);
        QVERIFY(opened.ok());
        auto artists = (*opened)->readArtists();
        QVERIFY(!artists.ok());
        const QString message = artists.error().message;
        QVERIFY2(message.contains(catalogue), qPrintable(message));
        // Case is ignored so that a part is also found where it begins a sentence of the message.
        for (const QString &part : messageParts)
            QVERIFY2(message.contains(part, Qt::CaseInsensitive), qPrintable(message));
    }

    // A stop asked while the reader is silent or still sending ends the reading at once: the
    // reader is killed rather than waited for until its next row or its time limit, and no
    // further row is handed on.
    void anAccessReadEndsAtOnceWhenStopped_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("sendsMore");
        // One row in the reader's stream: R, then S with a four-byte length, lowest byte first,
        // and the text for each of the two fields. "a.mp3" is 5 bytes and "a/a.mp3" 7; a changed
        // text needs its length changed too.
        const QByteArray row = R"(RS\005\000\000\000a.mp3S\007\000\000\000a/a.mp3)";
        // Sends a single row and then nothing for a minute, so the stop comes while the reading
        // waits for output.
        QTest::newRow("silent after a row") << "printf 'SKJ1T" + row + "'; exec sleep 60" << false;
        // Rows without end: here the reading is not waiting when the stop comes, and has to notice
        // it between rows.
        QTest::newRow("sending rows")
            << "printf 'SKJ1T'; while :; do printf '" + row + "'; done" << true;
    }
    void anAccessReadEndsAtOnceWhenStopped()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, sendsMore);
        // Past its time limit the reading would end on its own, as "could not be read within".
        const JetReaderOptions reader{writeReader("stopped", script), 10'000};
        // Atomic because the row callback runs on the reading thread while the test's own thread
        // polls the count.
        std::atomic<int> rows{0};
        std::atomic<bool> rowAfterStop{false};
        std::stop_source stop;
        // Filled by the reading thread and looked at after join(), which orders the two, so it
        // needs no lock. Empty would mean that the read never returned.
        std::optional<Result<void>> outcome;
        const JetTableRequest data{"Data", {"filnavn", "Path"}, [&](const auto &, qint64) {
                                       ++rows;
                                       // Recorded for the silent reader alone. With rows streaming
                                       // in, one may already be on its way to the callback at the
                                       // moment the stop is asked, which is no fault.
                                       if (!sendsMore && stop.stop_requested())
                                           rowAfterStop = true;
                                       return Result<void>{};
                                   }};
        std::thread reading([&] {
            outcome.emplace(JetReaderProcess::read(dataDir + "/catalogue-small.mdb", {data}, reader,
                                                   stop.get_token()));
        });
        // The stop must hit a reading under way; asked before the first row, it might be seen
        // before the reader has done anything.
        QTRY_VERIFY_WITH_TIMEOUT(rows.load() >= 1, 10000);

        QElapsedTimer clock;
        clock.start();
        stop.request_stop();
        reading.join();
        const qint64 took = clock.elapsed();

        QVERIFY(outcome && !outcome->ok());
        // The kind separates a stop from the time limit: a reading that simply ran its 10 seconds
        // would also end in an error, but not a cancelled one.
        QVERIFY2(outcome->error().kind == Error::Kind::Cancelled,
                 qPrintable(outcome->error().message));
        QVERIFY(outcome->error().message.contains("catalogue-small.mdb"));
        if (!sendsMore)
            QCOMPARE(rows.load(), 1);
        QVERIFY(!rowAfterStop);
        // Checked right after join() without a retry, so the read must have killed its reader and
        // waited for it before returning.
        QVERIFY2(readerGone("stopped"), qPrintable(readerPid("stopped")));
        // The time is reported but not checked, so a slow machine cannot fail the test by it.
        qInfo("the reading ended %lld ms after the stop was asked", took);
    }

    // The window's reading of the names ahead of a search is stopped when it is replaced, asked to
    // stop or dropped with the search, and nothing waits for it: it ends at once, its reader
    // killed, though the reader would send nothing until its time limit.
    void aReadingOfNamesIsStoppedNotWaitedFor_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"stop", "prepare another", "destroy"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void aReadingOfNamesIsStoppedNotWaitedFor()
    {
        QFETCH(QString, how);
        const QString catalogue = dataDir + "/catalogue-small.mdb";
        qputenv("SKALVOR_JET_READER", writeReader("hangs", "exec sleep 60").toLocal8Bit());
        auto search = std::make_unique<CatalogueSearch>();
        search->prepare(catalogue);
        // The process number shows that the background reading has started its reader; a stop
        // before that would not test the killing.
        QTRY_VERIFY_WITH_TIMEOUT(!readerPid("hangs").isEmpty(), 10000);
        // Taken before the search is replaced or destroyed: afterwards prepared() would speak of
        // the new reading, or there would be no object to ask.
        const QFuture<void> reading = search->prepared();
        QVERIFY(!reading.isFinished());

        QElapsedTimer clock;
        clock.start();
        if (how == u"stop")
            search->stop();
        else if (how == u"prepare another")
            search->prepare(makeSqliteTwin(m_dir.path()));
        else
            search.reset();
        // Times the call alone, apart from the end of the reading, to show that the caller is not
        // held up by the reader.
        const qint64 asking = clock.elapsed();
        qunsetenv("SKALVOR_JET_READER");

        // The reader's time limit is 10 s; a reading that waited for it would still be going.
        QTRY_VERIFY_WITH_TIMEOUT(reading.isFinished(), 5000);
        // The future may count as finished only when the reader is gone, so this too is asked
        // once, without waiting.
        QVERIFY2(readerGone("hangs"), qPrintable(readerPid("hangs")));
        qInfo("asking took %lld ms", asking);
        // Dropping the old reading must not harm the new one, which still answers: SOS.mp3 is the
        // one name in the twin that holds "sos".
        if (how == u"prepare another")
            QCOMPARE(search->find(makeSqliteTwin(m_dir.path()), FileNamePattern("sos"))->size(), 1);
    }

    // The program's exit must know of every thread that reads the library: a reading of names
    // counts among the library's unfinished work while it hangs, and, since searches on library
    // threads wait for it, it never queues behind them.
    void aReadingOfNamesIsLibraryWorkThatNeverQueues()
    {
        const QString catalogue = dataDir + "/catalogue-small.mdb";
        // Work left from an earlier test would make the anyUnfinished() check below true for the
        // wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryTask::anyUnfinished(), 10000);
        qputenv("SKALVOR_JET_READER", writeReader("hangs", "exec sleep 60").toLocal8Bit());
        CatalogueSearch search;
        search.prepare(catalogue);
        QTRY_VERIFY_WITH_TIMEOUT(!readerPid("hangs").isEmpty(), 10000);
        QVERIFY(LibraryTask::anyUnfinished());
        search.stop();
        qunsetenv("SKALVOR_JET_READER");
        QTRY_VERIFY_WITH_TIMEOUT(search.prepared().isFinished(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryTask::anyUnfinished(), 10000);

        // Every library thread taken, and more work queued behind them, as in a hung share.
        QSemaphore letGo;
        // Each task takes one permit and blocks until release(40) gives all of them theirs. If
        // their number is changed, the release must change with it.
        for (int i = 0; i < 40; ++i)
            LibraryTask::start([&letGo] { letGo.acquire(); });
        const QString twin = makeSqliteTwin(m_dir.path());
        search.prepare(twin);
        // No permit has been released yet, so a reading that had to queue for a library thread
        // could not finish and this would time out.
        QTRY_VERIFY_WITH_TIMEOUT(search.prepared().isFinished(), 10000);
        QCOMPARE(search.find(twin, FileNamePattern("sos"))->size(), 1);
        letGo.release(40);
        // The tasks hold a reference to letGo, so they must have ended before it goes out of
        // scope.
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryTask::anyUnfinished(), 10000);
    }

    // A reading that failed is given to the search that comes for it, not done again for it; the
    // next search tries again.
    void aFailedReadingIsGivenToTheSearchNotDoneAgain()
    {
        const QString catalogue = dataDir + "/catalogue-small.mdb";
        const QString runs = m_dir.filePath("runs");
        QFile::remove(runs);
        // The script adds a line to the file for each time it is started and fails without sending
        // anything, which makes the number of lines the number of readings tried.
        qputenv("SKALVOR_JET_READER",
                writeReader("fails", "echo run >> '" + runs.toUtf8() + "'; exit 3").toLocal8Bit());
        // A missing file counts as 0 runs, as the shell creates it at the first one.
        auto runCount = [&] {
            QFile file(runs);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        CatalogueSearch search;
        search.prepare(catalogue);
        QTRY_VERIFY_WITH_TIMEOUT(search.prepared().isFinished(), 10000);
        QCOMPARE(runCount(), 1);

        // Gets the failure of the reading that prepare() began: the count stays at 1, and the
        // message still carries the reader's exit code.
        auto found = search.find(catalogue, FileNamePattern("sos"));
        QVERIFY(!found.ok());
        QVERIFY2(found.error().message.contains(catalogue), qPrintable(found.error().message));
        QVERIFY2(found.error().message.contains("exit code 3"), qPrintable(found.error().message));
        QCOMPARE(runCount(), 1);

        // The failure was handed out once and is not kept, so this search starts a reader itself
        // and the count goes to 2.
        QVERIFY(!search.find(catalogue, FileNamePattern("sos")).ok());
        QCOMPARE(runCount(), 2);
        qunsetenv("SKALVOR_JET_READER");
        QCOMPARE(search.find(catalogue, FileNamePattern("sos"))->size(), 1);
    }

    // One byte in the table list's page that makes libmdb itself crash.
    void aFileThatCrashesLibmdbIsDamaged()
    {
        QFile original(dataDir + QStringLiteral("/catalogue-small.mdb"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        bytes[8247] = char(205);
        const QString path = m_dir.filePath("crashes-libmdb.mdb");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();

        auto catalogue = openCatalogue(path);
        // Opening does not get as far as the changed byte, so the damage has to be met by the
        // readings below.
        QVERIFY(catalogue.ok());
        const auto artists = (*catalogue)->readArtists();
        QVERIFY(!artists.ok());
        QVERIFY2(artists.error().message.contains("damaged"), qPrintable(artists.error().message));
        // The search takes its own way through the file and reads another table, so it is checked
        // apart from the artists: it too must come back with an error while the test program lives
        // on.
        const auto found = searchCatalogueFile(path, FileNamePattern("sos"));
        QVERIFY(!found.ok());
        QVERIFY2(found.error().message.contains(path), qPrintable(found.error().message));
    }

    // Each way a name's capitals are kept (none, at word starts, listed apart), through the text
    // and the UTF-8 way in.
    void indexSpellsEveryPathBackExactly_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("text") << false;
        QTest::newRow("utf-8") << true;
    }
    void indexSpellsEveryPathBackExactly()
    {
        QFETCH(bool, utf8);
        // Several names differ only in capitals, such as "ærlig Ørn.mp3" and "Ærlig øRN.mp3". They
        // match the same patterns, so an index that mixed up their spelling would be caught by the
        // paths it gives back.
        const QList<QPair<QString, QString>> rows{
            {"SOS.mp3", "ABBA\\SOS.mp3"},
            {"ÅSE ÆØÅ.mp3", "Åse\\Gold\\ÅSE ÆØÅ.mp3"},
            {"İstanbul.mp3", "Tr\\İstanbul.mp3"}, // folds to more than one character
            {"Straße.MP3", "De\\Straße.MP3"},
            {"𝄞 Clef.mp3", "Sym\\𝄞 Clef.mp3"}, // outside the basic plane
            {"other.mp3", "Mixed\\OTHER.mp3"}, // the path spells the name otherwise
            {"no folder.mp3", "no folder.mp3"},
            {"lower case.mp3", "A\\lower case.mp3"},
            {"Every Word Capital.mp3", "A\\Every Word Capital.mp3"},
            {"01 - Come  Together (Live).mp3", "A\\01 - Come  Together (Live).mp3"},
            {"The Long and Winding Road.mp3", "A\\The Long and Winding Road.mp3"},
            {"AC-DC - Back In Black.mp3", "A\\AC-DC - Back In Black.mp3"},
            {"iPod Song.mp3", "A\\iPod Song.mp3"},
            {"Ærlig Ørn Über.mp3", "A\\Ærlig Ørn Über.mp3"},
            {"ærlig Ørn.mp3", "A\\ærlig Ørn.mp3"},
            {"Ærlig øRN.mp3", "A\\Ærlig øRN.mp3"},
            {"SOS.mp3", "ABBA\\SOS.mp3"},
        };
        FileNameIndex index(64); // rows cross chunks
        for (const auto &row : rows) {
            if (utf8)
                index.appendUtf8(row.first.toUtf8(), row.second.toUtf8());
            else
                index.append(row.first, row.second);
        }
        // A row without a name goes in between the others; it must be accepted here and match
        // nothing later.
        index.append(std::nullopt, QString("x\\nameless.mp3"));
        // Comes after the last row and before the first search, in this test as in
        // awkwardRowsGiveBackTheirOwnPaths().
        index.finish();
        for (const auto &row : rows) {
            auto found = index.search(FileNamePattern(row.first), "cat");
            QVERIFY(found.ok());
            // Asks that the path is among the hits, not that it is the only one, since a pattern
            // can match other rows that differ in capitals.
            QVERIFY2(found->contains(row.second), qPrintable(found->join(" | ")));
        }
        // The text stands in that row's path, yet nothing is found: the pattern is held against
        // names, and this row has none.
        QCOMPARE(*index.search(FileNamePattern("nameless"), "cat"), QStringList());
        // The same row was added first and last; both are kept, not merged into one.
        QCOMPARE(index.search(FileNamePattern("sos"), "cat")->size(), 2);
    }

    // Rows that the index once got wrong: U+0000 in names and paths, letters whose two cases
    // differ in UTF-8 length, non-BMP text, a long name, a path that is not folder and name.
    void awkwardRowsGiveBackTheirOwnPaths_data()
    {
        QTest::addColumn<QString>("loader");
        for (const char *loader : {"index", "small chunks", "sqlite", "reader stream"})
            QTest::newRow(loader) << QString::fromLatin1(loader);
    }
    void awkwardRowsGiveBackTheirOwnPaths()
    {
        QFETCH(QString, loader);
        const QString nul(1, QChar(0));
        // U+00C5 takes two bytes in UTF-8, so this name is 3000 × 2 + 4 = 6004 bytes long, far
        // beyond the 8-byte chunks of one loader.
        const QString longName = QString(3000, QChar(0xC5)) + ".mp3";
        const QList<QPair<QString, QString>> rows{
            {"SOS" + nul.repeated(4), nul.repeated(12)},
            {nul.repeated(2), "Blue\\" + nul.repeated(2)},
            {"Waterloo.mp3", "ABBA\\Waterloo.mp3"},
            {"\u023AbC.mp3", "X\\\u023AbC.mp3"},
            {"\u023ABc.mp3", "X\\\u023ABc.mp3"},
            {"Straße.MP3", "De\\Straße.MP3"},
            {"𝄞 Clef.mp3", "Sym\\𝄞 Clef.mp3"},
            {longName, "Long\\" + longName},
            {"no folder.mp3", "no folder.mp3"},
            {"Waterloo.mp3", "Blue\\Album X\\Waterloo.mp3"},
        };
        // With 8 bytes to a chunk even "Waterloo.mp3", at 12 bytes, is longer than one, so the
        // rows test what happens at chunk borders.
        FileNameIndex index(loader == u"small chunks" ? 8 : FileNameIndex::defaultChunkBytes);
        std::vector<StoredRow> stored;
        for (const auto &row : rows)
            stored.push_back({row.first.toUtf8(), row.second.toUtf8()});
        const QString file = m_dir.filePath("awkward.mdb");
        // Writes an SQLite file under a name ending in .mdb, which must open all the same.
        if (loader == u"sqlite") {
            QVERIFY(writeSqliteCatalogue(file, stored));
            auto catalogue = openCatalogue(file);
            QVERIFY(catalogue.ok());
            QVERIFY((*catalogue)->readFiles(index));
        } else if (loader == u"reader stream") {
            QVERIFY(writeReaderStreamFile(file, stored));
            auto catalogue = JetCatalogue::open(file, {writeStreamPrinter(m_dir.path()), 60'000});
            QVERIFY(catalogue.ok());
            QVERIFY((*catalogue)->readFiles(index));
        } else {
            for (const auto &row : rows)
                index.append(row.first, row.second);
        }
        index.finish();

        // Results are compared as whole lists, order included. In "åå%.MP3" the small letters
        // match the first two capitals of the long name and the percent sign the other 2998; in
        // "w_t%o." the underscore is the "a" and the percent sign "erlo". Two zero characters
        // match both rows whose names contain them.
        const QList<QPair<QString, QStringList>> searches{
            {"waterloo", {"ABBA\\Waterloo.mp3", "Blue\\Album X\\Waterloo.mp3"}},
            {"\u2C65bc", {"X\\\u023AbC.mp3", "X\\\u023ABc.mp3"}},
            {"sos", {nul.repeated(12)}},
            {nul.repeated(2), {nul.repeated(12), "Blue\\" + nul.repeated(2)}},
            {"straße", {"De\\Straße.MP3"}},
            {"𝄞", {"Sym\\𝄞 Clef.mp3"}},
            {"åå%.MP3", {"Long\\" + longName}},
            {"w_t%o.", {"ABBA\\Waterloo.mp3", "Blue\\Album X\\Waterloo.mp3"}},
            {"folder", {"no folder.mp3"}},
        };
        for (const auto &search : searches) {
            auto found = index.search(FileNamePattern(search.first), file);
            QVERIFY(found.ok());
            QCOMPARE(*found, search.second);
        }
    }

    void keptRegressionRowsOfZeroCharacters()
    {
        // An SQLite catalogue whose rows hold names and paths of U+0000 beside a NULL row.
        const QString file = dataDir + QStringLiteral("/catalogue-nul-names.mdb");
        const QString nul(1, QChar(0));
        QCOMPARE(*searchCatalogueFile(file, FileNamePattern("one love")),
                 QStringList{"Blue\\One Love.mp3"});
        // The zero character is part of the pattern, and the path of twelve of them must come back
        // at full length, not cut at the first.
        QCOMPARE(*searchCatalogueFile(file, FileNamePattern("SOS" + nul)),
                 QStringList{nul.repeated(12)});
        // A lone percent sign matches any name, so this counts the rows that have one; the NULL
        // row is not among the two.
        QCOMPARE(searchCatalogueFile(file, FileNamePattern("%"))->size(), 2);
    }

    void aChangedCatalogueIsReadAfresh()
    {
        const QString path = m_dir.filePath("changing.db");
        QFile::remove(path);
        // Works on a copy because makeSqliteTwin() is called again below and would rewrite the
        // twin itself. QFile::copy does not overwrite, which is why the target is removed before
        // each copy.
        QVERIFY(QFile::copy(makeSqliteTwin(m_dir.path()), path));
        CatalogueSearch search;
        QCOMPARE(search.find(path, FileNamePattern("waterloo"))->size(), 1);
        QCOMPARE(search.find(path, FileNamePattern("waterloo"))->size(), 1); // kept copy
        // Rewritten in place with other rows: the next search sees them.
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // Adds a second name with "waterloo" in it, so the count goes from 1 to 2 if the change is
        // noticed and stays at 1 if the kept names are used.
        exec(db, "INSERT INTO Data VALUES (99, 'Waterloo (live).mp3', 'ABBA\\Waterloo (live).mp3', "
                 "'x');");
        sqlite3_close(db);
        QCOMPARE(search.find(path, FileNamePattern("waterloo"))->size(), 2);
        // Replaced by another file: read afresh too.
        QFile::remove(path);
        QVERIFY(QFile::copy(dataDir + "/catalogue-empty.mdb", path));
        QCOMPARE(search.find(path, FileNamePattern("waterloo"))->size(), 0);
        // Replaced while being read in the background: the answers come from the new file.
        search.prepare(path);
        QFile::remove(path);
        QVERIFY(QFile::copy(makeSqliteTwin(m_dir.path()), path));
        // One hit proves the new file was read: the empty catalogue that prepare() was given has
        // none, whichever of the two the background reading saw.
        QCOMPARE(search.find(path, FileNamePattern("waterloo"))->size(), 1);
    }

    void filesThatAreNoCatalogue()
    {
        // The .mdb ending must not be enough; the file is judged by its contents.
        const QString text = m_dir.filePath("text.mdb");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all, just text\n");
        f.close();
        auto notDb = openCatalogue(text);
        QVERIFY(!notDb.ok());
        QVERIFY(notDb.error().message.contains(text));
        QVERIFY(notDb.error().message.contains("not a catalogue"));

        auto missing = openCatalogue(m_dir.filePath("missing.mdb"));
        QVERIFY(!missing.ok());
        QVERIFY(missing.error().message.contains("does not exist"));

        // A Jet file cut short is reported, not read on silently.
        QFile original(dataDir + QStringLiteral("/catalogue-small.mdb"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        const QString cut = m_dir.filePath("cut.mdb");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() / 2 + 100));
        out.close();
        // The beginning of the file is intact, so it is still taken for a Jet file, and the cut
        // has to be found at opening, before a table is read.
        auto damaged = openCatalogue(cut);
        QVERIFY(!damaged.ok());
        QVERIFY(damaged.error().message.contains("damaged"));
    }
};

// Creates no application object, so the tests cannot count on an event loop; the waiting checks
// just look again until their time is up.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
