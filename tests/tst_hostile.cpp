// Hostile inputs: each gets a clear message, and no stored file (ini.dta, exclude.dta, the
// catalogue) changes because of it.
#include "FormFixture.h"
#include "design/CoverWindow.h"
#include "files/RecordFile.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/playback/TrackActivation.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QListView>
#include <QTest>

#include <unistd.h>

namespace {

// A fingerprint of every stored file of the library and the working folder.
QMap<QString, QByteArray> storedFiles(const TestLibrary &library)
{
    QMap<QString, QByteArray> files;
    for (const QString &path : {library.work() + "/ini.dta", library.root() + "exclude.dta",
                                library.root() + "MP3database/database.mdb"}) {
        QFile file(path);
        files[path] = file.open(QIODevice::ReadOnly)
                          ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                          : QByteArray("<none>");
    }
    return files;
}

} // namespace

// Each test builds its own library on disk, drives the form through FormFixture and reads the
// messages from load() or from f.failures. Fingerprints are taken once the hostile input is in
// place, so a difference can only come from what the form did.
class TestHostile : public QObject
{
    Q_OBJECT

  private slots:
    void brokenSettings_data()
    {
        // The ini column holds either the bytes for record 1 or a keyword that brokenSettings()
        // turns into a setup; empty means a truncated file. A row with a startMessage must fail
        // while loading, the others must load cleanly and fail on the first play.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("startMessage");
        QTest::addColumn<QString>("playMessage");
        QByteArray root(150, '\0');
        // A record is 150 bytes: two for the type code, two for the length with the low byte
        // first, then 146 for text. Here the length is 0xC8, which is 200 and more than the 146
        // that follow.
        QTest::newRow("length over the record")
            << QByteArray("\x08\x00\xC8\x00", 4) + QByteArray(146, 'x') << "record 1"
            << "";
        QTest::newRow("type code not text")
            << QByteArray("\x03\x00", 2) + QByteArray(148, 'x') << "type code 3"
            << "";
        QTest::newRow("truncated: no player") << QByteArray() << ""
                                              << "No player is set";
        QTest::newRow("root without separator") << QByteArray("noslash") << "music folder"
                                                << "";
        QTest::newRow("missing player") << QByteArray("missing") << ""
                                        << "no-such-player-xyz";
        QTest::newRow("player not executable") << QByteArray("not-executable") << ""
                                               << "not executable";
        // Found and executable, yet the system cannot run it: known only once its start settles.
        QTest::newRow("player cannot run") << QByteArray("cannot-run") << ""
                                           << "Player could not be started: \"";
    }
    void brokenSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, startMessage);
        QFETCH(QString, playMessage);
        TestLibrary library;
        library.addFiles({"Blue/Song.mp3"});
        library.buildCatalogue();
        if (ini == "missing") {
            library.writeIni("no-such-player-xyz");
        } else if (ini == "not-executable") {
            // The file exists but gets no execute permission, unlike player.sh below.
            writeFile(library.root() + "player.txt", "not a program");
            library.writeIni(library.root() + "player.txt");
        } else if (ini == "cannot-run") {
            const QString player = library.root() + "player.sh";
            // The execute permission lets this script pass as a program, but the interpreter its
            // first line names does not exist, so the system refuses it only when it is started.
            writeFile(player, "#!/no/such/interpreter\n");
            QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            library.writeIni(player);
        } else {
            library.writeIni();
            QFile file(library.work() + "/ini.dta");
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            if (ini.isEmpty()) {
                // Record 1 keeps its 150 bytes and record 2 only 70, so the music folder can still
                // be read but the player cannot.
                bytes = bytes.left(220); // record 2 cut short
            } else if (ini == "noslash") {
                const QByteArray root = library.root().chopped(1).toUtf8();
                // The replacement is again 150 bytes, so record 2 stays at its offset. A root of
                // 20 bytes gives 08 00 14 00, the 20 bytes and 126 zeros. The root must fit in 146
                // bytes.
                bytes.replace(0, 150,
                              QByteArray("\x08\x00", 2) + char(root.size()) + '\0' + root +
                                  QByteArray(146 - root.size(), '\0'));
            } else {
                bytes.replace(0, 150, ini);
            }
            // Emptying the file also moves the position back to the start, so the write below
            // begins at byte 0. The file is closed at the end of this block, before the
            // fingerprint and the load read it.
            file.resize(0);
            file.write(bytes);
        }
        const auto before = storedFiles(library);
        FormFixture f;
        ProcessPlayerLauncher real;
        // Launches are passed on to the real launcher, since a player that cannot run is
        // discovered only by trying to start it.
        f.launcher.forwardTo = &real;
        const QString message = f.load(library);
        if (!startMessage.isEmpty()) {
            QVERIFY2(message.contains(startMessage), qPrintable(message));
        } else {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            f.c.artistList->setListIndex(0);
            EventBoundary::run([&] { f.c.trackList->setListIndex(0); });
            // The failure of a start may arrive later through the event loop, hence the long wait;
            // the short one after it gives a second report time to show up.
            QTRY_COMPARE_WITH_TIMEOUT(f.failures.size(), 1, 30000);
            QTest::qWait(50);
            QCOMPARE(f.failures.size(), 1); // reported once
            // A player that failed to start must not leave tracks queued behind it.
            QVERIFY(f.form.playerQueue.waiting.empty());
            QVERIFY2(f.failures.first().contains(playMessage), qPrintable(f.failures.first()));
        }
        QCOMPARE(storedFiles(library), before);
    }

    void hostileNamesAreShownPlayedAndStored()
    {
        TestLibrary library;
        // Quotes, command substitution, backticks, a semicolon and an option-like ending would
        // each change a command line that was put together as shell text.
        const QString artist = "Rock 'n' $(Roll) `x`; -z";
        const QStringList names{"-rf.mp3",        "a \"quoted\" $(touch x).mp3",
                                "semi;colon.mp3", "new\nline.mp3",
                                "Smørbukk.mp3",   "Жанна.mp3"};
        QStringList files;
        for (const QString &name : names)
            files << artist + "/" + name;
        files << "Жанна/song.mp3";
        library.addFiles(files);
        // Written separately and kept out of names, so the row count below shows that it was
        // skipped. The library composes its paths with "\", so a name containing one would read as
        // two parts.
        writeFile(library.root() + "mp3/" + artist + "/back\\slash.mp3");
        library.buildCatalogue();
        library.writeIni();
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        const auto before = storedFiles(library);

        f.c.artistList->setListIndex(rowOf(*f.c.artistList, artist));
        QCOMPARE(f.c.trackList->ListCount(), names.size()); // the name with "\" is left out
        // Selecting a row plays it, so one launch per track is expected.
        for (int i = 0; i < f.c.trackList->ListCount(); ++i)
            f.c.trackList->setListIndex(i);
        QCOMPARE(f.launcher.started.size(), size_t(names.size()));
        QStringList received;
        for (const CommandLine &line : f.launcher.started) {
            // A single argument proves that the name was not split at spaces or quotes. Because it
            // starts with the library root, "-rf.mp3" cannot be taken for an option.
            QCOMPARE(line.arguments.size(), 1);
            received << QFileInfo(line.arguments.first()).fileName();
            QVERIFY(line.arguments.first().startsWith(library.root()));
        }
        QStringList expected = names;
        // Compared as sets because the list has its own order; with the equal counts checked
        // above, each name arrived exactly once.
        QCOMPARE(QSet<QString>(received.begin(), received.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(storedFiles(library), before);

        // The editor takes the hostile artist, refuses the one the code page cannot store.
        f.c.excludeButton->Click();
        f.c.artistList->setListIndex(rowOf(*f.c.artistList, "Жанна"));
        EventBoundary::run(f.c.artistList->DblClick);
        QCOMPARE(f.c.resultPanel->ListCount(), 0);
        QVERIFY(f.failures.last().contains("Not added"));
        f.c.artistList->setListIndex(rowOf(*f.c.artistList, artist));
        f.c.artistList->DblClick();
        // The second click on the button saves the list and closes the editor.
        f.c.excludeButton->Click();
        QFile stored(library.root() + "exclude.dta");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The whole file must equal this one encoded artist, so the refused one left nothing
        // behind.
        QCOMPARE(stored.readAll(), *RecordFile::encodeText(artist));
    }

    void coversThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("not a picture") << "";
        // Decoded at four bytes a pixel, 400 million pixels would take 1.6 GB.
        QTest::newRow("20000 x 20000") << QString(SKALVOR_TEST_DATA "/huge-20000x20000.png");
    }
    void coversThatCannotBeShown()
    {
        QFETCH(QString, source);
        TestLibrary library;
        library.addFiles({"Blue/Song.mp3"});
        // The cover is found by sharing the track's base name. This one opens with a GIF signature
        // but holds no image data.
        if (source.isEmpty())
            writeFile(library.root() + "mp3/Blue/Song.jpg", "GIF89a but not really");
        else
            QVERIFY(QFile::copy(source, library.root() + "mp3/Blue/Song.jpg"));
        library.buildCatalogue();
        library.writeIni();
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.artistList->setListIndex(0);
        EventBoundary::run([&] { f.c.trackList->setListIndex(0); });
        QCOMPARE(f.launcher.started.size(), size_t(1)); // the track still plays
        // Checked first because last() must not be called on an empty list.
        QVERIFY(!f.failures.isEmpty());
        QVERIFY2(f.failures.last().contains("Song.jpg"), qPrintable(f.failures.last()));
        QVERIFY(!f.form.coverWindow);
    }

    void readOnlyExclusionFileOrFolder_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only exclude.dta") << false;
        QTest::newRow("read-only library folder, no exclude.dta") << true;
    }
    void readOnlyExclusionFileOrFolder()
    {
        // Root may write whatever the permission bits say, so the refusals expected here would not
        // happen.
        if (geteuid() == 0)
            QSKIP("permissions do not bind root");
        QFETCH(bool, folderReadOnly);
        TestLibrary library;
        library.addFiles({"Blue/Song.mp3"});
        library.buildCatalogue();
        library.writeIni();
        const QString store = library.root() + "exclude.dta";
        if (!folderReadOnly) {
            writeFile(store, *RecordFile::encodeText("Zappa"));
            QFile::setPermissions(store, QFile::ReadOwner);
        }
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        // Done only after loading, so that the load itself sees an ordinary folder. Execute
        // permission keeps the folder's files reachable, while the missing write permission
        // prevents creating exclude.dta.
        if (folderReadOnly)
            QFile::setPermissions(library.root(), QFile::ReadOwner | QFile::ExeOwner);
        const auto before = storedFiles(library);
        f.c.excludeButton->Click(); // reading needs no write access
        // The stored "Zappa" is the one row; without a file the editor opens empty.
        QCOMPARE(f.c.resultPanel->ListCount(), folderReadOnly ? 0 : 1);
        f.c.artistList->setListIndex(0);
        // Adds an unsaved row, so the click below has something new to store.
        f.c.artistList->DblClick();
        EventBoundary::run(f.c.excludeButton->Click);
        QVERIFY(f.c.resultPanel->Visible()); // the editor stays open with its rows
        QVERIFY2(f.failures.last().contains("read-only"), qPrintable(f.failures.last()));
        QCOMPARE(storedFiles(library), before);
        QCOMPARE(QFile::exists(store), !folderReadOnly);
        // Files can be deleted only from a writable folder, so write permission is given back
        // before the library is cleaned up.
        QFile::setPermissions(library.root(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void exclusionFileThatCannotBeReplaced()
    {
        TestLibrary library;
        library.addFiles({"Blue/Song.mp3"});
        library.buildCatalogue();
        library.writeIni();
        FormFixture f;
        QCOMPARE(f.load(library), QString());
        f.c.excludeButton->Click();
        f.c.artistList->setListIndex(0);
        f.c.artistList->DblClick();
        // The stored list's place is taken by a folder: the save is refused, the editor stays.
        QFile::remove(library.root() + "exclude.dta");
        // The inner folder keeps exclude.dta from being empty, so a file cannot be renamed over
        // it. Unlike permissions this also holds for root, so the test needs no skip.
        QDir().mkpath(library.root() + "exclude.dta/inside");
        EventBoundary::run(f.c.excludeButton->Click);
        QVERIFY(f.c.resultPanel->Visible());
        QVERIFY(f.failures.last().contains("not saved"));
        // The refused save must not have cleared away what stood in its place.
        QVERIFY(QFileInfo(library.root() + "exclude.dta/inside").isDir());
    }
};

// Creates the application object that the form's widgets need before the tests run.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
