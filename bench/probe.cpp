// skalvor-bench-probe: the measured side of the benchmarks, one figure per run.
//   generate DB ARTISTS FILES        write an SQLite catalogue of that size
//   tree ROOT ARTISTS ALBUMS TRACKS  make ROOT/mp3/<artist>/<album>/<track>.mp3, empty files
//   build-window ROOT                build ROOT's catalogue as the window does (progress dialog)
//   startup WORKDIR | bare ROWS      exit at the main window's first paint (timed from outside)
//   search CATALOGUE TEXT RUNS       ms to rows shown: the first search, then the median warm one
//   first-search WORKDIR TEXT        ms from a press 1 s after the first paint to the filled panel
//   index-memory CATALOGUE           resident kB once the catalogue's names are read
//   click FOLDER RUNS                median ms to list a folder in the file list, shown
//   refill WORKDIR RUNS              mean microseconds of one count-column refill
//   memory WORKDIR TEXT | memory --no-library | memory-bare ROWS   peak resident kB
#include "app/EventWiring.h"
#include "app/Program.h"
#include "app/StartUp.h"
#include "app/StartupSound.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueSearch.h"
#include "catalogue/SqliteStartup.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/DesignFont.h"
#include "design/MainWindow.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueBuildRun.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/navigation/TrackFolderRead.h"
#include "player/PlayerLauncher.h"
#include "player/RandomSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QStringListModel>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <utility>

namespace {

// Quits the application once the watched window has had a paint event. It must outlive the event
// loop it ends, so main keeps it on the stack around exec().
class FirstPaintExit : public QObject
{
  public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the event before the window does. The zero timer runs quit from the
        // event loop, after this paint has been delivered.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // False lets the paint go on to the window; true would swallow it and nothing would be
        // drawn.
        return false;
    }
};

// One buffered stream shared by the modes that print a figure; it is flushed when the static is
// destroyed, after main returns.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: 1, 2, 3, 4 gives index 2, so 3. No values give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `field` must include the colon, since what follows it is parsed as the number: "VmRSS:   5120
// kB" is cut to "5120 kB", then to 5120. No matching line gives -1.
long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// VmHWM is the highest resident size so far, so memory already freed when this is called still
// counts.
long peakKilobytes()
{
    return statusKilobytes("VmHWM:");
}

// The real program with a silent start-up sound. Without load() it is the window with no start-up
// run, which some modes want.
struct Probe : Program
{
    SilentStartupSound sound;
    bool load(const QString &workdir)
    {
        // The work folder reaches start-up only as the process's current folder, so this must come
        // before runStartUp. Relative paths used afterwards resolve against it too.
        QDir::setCurrent(workdir);
        // The library has its catalogue: start-up ends before it returns.
        std::optional<HandlerFailure> failed;
        // The callback writes to a local by reference, so it may run only while load() is still on
        // the stack. `failed` stays empty unless a failure is reported.
        runStartUp(form(), sound, {},
                   [&failed](const std::optional<HandlerFailure> &failure) { failed = failure; });
        if (failed)
            QTextStream(stderr) << failed->message << "\n";
        return !failed;
    }
};

// The baseline for startup and memory: a plain window with one list and none of the program's own
// code. The list and its model are children of the window and go with it.
QWidget *bareWindow(int rows)
{
    auto *window = new QWidget;
    window->setFixedSize(718, 657);
    // The lightest list Qt offers: a view over a string-list model.
    auto *list = new QListView(window);
    list->setGeometry(515, 145, 202, 498);
    // Lets the view measure one row and use that height for the rest, which keeps the baseline
    // cheap with many rows.
    list->setUniformItemSizes(true);
    QStringList items;
    for (int i = 0; i < rows; ++i)
        items << QStringLiteral("Artist %1").arg(i, 4, 10, QChar(u'0'));
    list->setModel(new QStringListModel(items, list));
    return window;
}

// Rows are made from counters alone, so the same numbers give the same catalogue contents each
// time.
int generate(const QString &path, int artists, int files)
{
    // The CREATE TABLE statements below need a file that does not hold these tables yet.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // One transaction around all the inserts, with no rollback journal, spares a disk sync per
    // row. It stays open until the COMMIT sent with the Total row.
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=OFF; BEGIN;"
        "CREATE TABLE Artister (ID INTEGER PRIMARY KEY, Artist TEXT, melodier INTEGER, album "
        "INTEGER);"
        "CREATE TABLE Total (Totalt INTEGER, Album INTEGER, Artister INTEGER);"
        "CREATE TABLE Data (ID INTEGER PRIMARY KEY, filnavn TEXT, Path TEXT, Artist TEXT);",
        nullptr, nullptr, nullptr);
    const char *words[] = {"Blue", "Red",   "Night", "Day",   "Love", "Rain", "Fire",
                           "Road", "Home",  "Star",  "River", "Moon", "Sun",  "Heart",
                           "City", "Dream", "Wind",  "Gold",  "Sea",  "Time"};
    sqlite3_stmt *a = nullptr, *d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Artister (Artist, melodier, album) VALUES (?,?,?)", -1, &a,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Data (filnavn, Path, Artist) VALUES (?,?,?)", -1, &d,
                       nullptr);
    // Rounded up past the quotient so that the artists together have room for every file: 10 files
    // over 3 artists gives 4, filled as 4, 4 and 2. `artists` must not be zero.
    const int perArtist = files / artists + 1;
    int written = 0;
    for (int i = 0; i < artists; ++i) {
        const QByteArray artist = QStringLiteral("Artist %1").arg(i, 4, 10, QChar(u'0')).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the buffer need not outlive the step.
        sqlite3_bind_text(a, 1, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(a, 2, perArtist);
        sqlite3_bind_int(a, 3, 4);
        sqlite3_step(a);
        // A statement must be reset before it can be bound and stepped again for the next row.
        sqlite3_reset(a);
        // `k` starts again for each artist, while `written` counts across all of them and stops
        // the inserts at exactly `files`.
        for (int k = 1; k <= perArtist && written < files; ++k, ++written) {
            const QByteArray name = QStringLiteral("%1 - Track %2 - %3.mp3")
                                        .arg(QString::fromUtf8(artist))
                                        .arg(k, 3, 10, QChar(u'0'))
                                        .arg(QString::fromLatin1(words[written % 20]))
                                        .toUtf8();
            // Twelve tracks to an album: k = 12 gives 11 / 12 + 1 = 1, and k = 13 gives 2. The
            // separators are backslashes, unlike the slashes makeTree uses on disk.
            const QByteArray p =
                artist + "\\Album " + QByteArray::number((k - 1) / 12 + 1) + "\\" + name;
            sqlite3_bind_text(d, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(d, 2, p.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(d, 3, artist.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(d);
            sqlite3_reset(d);
        }
    }
    sqlite3_finalize(a);
    sqlite3_finalize(d);
    const QByteArray total = QStringLiteral("INSERT INTO Total VALUES (%1, %2, %3); COMMIT;")
                                 .arg(files)
                                 .arg(artists * 4)
                                 .arg(artists)
                                 .toUtf8();
    // Adds the totals and ends the transaction opened with the tables; closing without the COMMIT
    // would not keep the rows.
    sqlite3_exec(db, total.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Can be run again over the same root: mkpath accepts folders that exist, and opening for writing
// empties files that do. The first failure returns 1 and leaves what was made so far.
int makeTree(const QString &root, int artists, int albums, int tracks)
{
    for (int a = 0; a < artists; ++a) {
        for (int b = 0; b < albums; ++b) {
            const QString folder = QStringLiteral("%1/mp3/Artist %2/Album %3")
                                       .arg(root)
                                       .arg(a, 5, 10, QLatin1Char('0'))
                                       .arg(b);
            if (!QDir().mkpath(folder))
                return 1;
            for (int t = 0; t < tracks; ++t) {
                QFile file(
                    QStringLiteral("%1/Track %2.mp3").arg(folder).arg(t, 2, 10, QLatin1Char('0')));
                if (!file.open(QIODevice::WriteOnly))
                    return 1;
            }
        }
    }
    return 0;
}

// A search finishes after its click returns when the hits take longer than the window waits for
// them; they then come through the event loop.
void waitForSearch(Form &f)
{
    // Sleeps until an event arrives instead of spinning. A search that ended within its click
    // skips the loop altogether.
    while (f.searchRead.waiting)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes before any mode can open a database, generate included.
    SqliteStartup::configure();
    QApplication app(argc, argv);
    // The program name is dropped, so the mode is value 0. value() gives an empty string for an
    // argument left out, and toInt() then gives 0.
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);

    if (mode == u"generate")
        return generate(args.value(1), args.value(2).toInt(), args.value(3).toInt());
    if (mode == u"tree")
        return makeTree(args.value(1), args.value(2).toInt(), args.value(3).toInt(),
                        args.value(4).toInt());
    if (mode == u"build-window") {
        // Nobody answers: a build that would need a question counts as a failure.
        CatalogueBuildRun::start(
            nullptr, args.value(1) + u'/', {}, false, [](const Result<CatalogueBuildEnd> &end) {
                // An error result or any outcome other than Built exits with 1. `end` is tested
                // first because only a success holds an outcome.
                QCoreApplication::exit(
                    end && end->outcome == CatalogueBuildEnd::Outcome::Built ? 0 : 1);
            });
        return QApplication::exec();
    }

    // Prints nothing: the figure is the life of the process, from launch to the quit after the
    // first paint.
    if (mode == u"startup" || mode == u"bare") {
        FirstPaintExit exitAtPaint;
        if (mode == u"bare") {
            QWidget *window = bareWindow(args.value(1).toInt());
            window->installEventFilter(&exitAtPaint);
            window->show();
            return QApplication::exec();
        }
        Probe program;
        // Loading comes before show(), so the first paint already has start-up behind it and the
        // outside timing includes it.
        if (!program.load(args.value(1)))
            return 1;
        program.window.installEventFilter(&exitAtPaint);
        program.window.show();
        return QApplication::exec();
    }

    // The catalogue is named directly, so the window is shown without load().
    if (mode == u"search") {
        Probe program;
        program.window.show();
        const int runs = args.value(3).toInt();
        std::vector<double> warm;
        double first = 0;
        // One object serves all the runs, because the first find is reported apart from the later
        // ones.
        CatalogueSearch search;
        // Runs one time more than asked: RUNS = 5 makes six searches, the first kept apart and the
        // median taken over the other five.
        for (int i = 0; i <= runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto paths = search.find(args.value(1), FileNamePattern(args.value(2)));
            if (!paths) {
                QTextStream(stderr) << paths.error().message << "\n";
                return 1;
            }
            ListBox &panel = *program.form().c.resultPanel;
            panel.Clear();
            panel.setRows(std::move(*paths));
            panel.setVisible(true);
            // repaint() draws before it returns, where update() would only post a paint that falls
            // outside the timed span.
            panel.widget()->repaint();
            const double ms = timer.nsecsElapsed() / 1e6;
            if (i == 0)
                first = ms;
            else
                warm.push_back(ms);
        }
        out() << first << " " << median(warm) << "\n";
        return 0;
    }

    if (mode == u"first-search") {
        Probe program;
        if (!program.load(args.value(1)))
            return 1;
        Form &f = program.form();
        double ms = -1;
        struct FirstPaint : QObject
        {
            // Emptied when it is handed to the timer, so the press is scheduled only once even if
            // more paints follow.
            std::function<void()> then;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && then) {
                    watched->removeEventFilter(this);
                    // The second's pause lets work left over from showing the window finish before
                    // the search is timed.
                    QTimer::singleShot(1000, qApp, std::exchange(then, {}));
                }
                return false;
            }
        } firstPaint;
        // Captures main's locals by reference; they stay valid because exec() below returns only
        // after the quit at the end. It is set before the filter is installed, so no paint can
        // find it empty.
        firstPaint.then = [&] {
            // The text goes in before the clock starts, so only the press, the search and the
            // drawing are timed.
            f.c.searchBox->setText(args.value(2));
            QElapsedTimer timer;
            timer.start();
            f.c.searchButton->Click();
            waitForSearch(f);
            f.c.resultPanel->widget()->repaint();
            ms = timer.nsecsElapsed() / 1e6;
            QCoreApplication::quit();
        };
        program.window.installEventFilter(&firstPaint);
        program.window.show();
        QApplication::exec();
        // An empty panel counts as a failure, so TEXT must match something in the library.
        if (f.c.resultPanel->ListCount() == 0)
            return 1;
        out() << ms << "\n";
        return 0;
    }

    if (mode == u"index-memory") {
        CatalogueSearch search;
        // The returned paths are dropped at once, while `search` stays in scope for the reading
        // below. That reading is the current size, not the peak.
        if (!search.find(args.value(1), FileNamePattern(QStringLiteral("zzqqzz"))))
            return 1;
        out() << statusKilobytes("VmRSS:") << "\n";
        return 0;
    }

    if (mode == u"click") {
        Probe program;
        program.window.show();
        // Gets the window's first showing out of the way, so that it does not land in the first
        // timed listing.
        QApplication::processEvents();
        std::vector<double> times;
        for (int i = 0; i < args.value(2).toInt(); ++i) {
            QElapsedTimer timer;
            timer.start();
            // As a click reads it: on a library thread, the window waiting for the answer.
            Form &f = program.form();
            // An hour, so that a slow folder is timed to its end and not given up as late.
            f.libraryWaits.answerWithin = std::chrono::hours(1);
            EventBoundary::run(
                [&] { readTrackFolder(f, args.value(1), f.c.trackList->Pattern(), QString()); });
            program.form().c.trackList->list().widget()->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        // The first listing is in the median too, but with several runs one slow value hardly
        // moves it.
        out() << median(times) << "\n";
        return 0;
    }

    if (mode == u"refill") {
        Probe program;
        if (!program.load(args.value(1)))
            return 1;
        program.window.show();
        QApplication::processEvents();
        const int runs = args.value(2).toInt();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i) {
            // Moves the top row on each run so that successive refills show different rows: 0, 37,
            // 74 and so on to 4884, then round to 21.
            program.form().c.artistList->setTopIndex((i * 37) % 4900);
            onArtistListScrolled(program.form());
        }
        // Nanoseconds to microseconds, shared over the runs: 3,000,000 ns over 1000 runs is 3. The
        // setTopIndex calls are in the figure, and RUNS must be above zero.
        out() << timer.nsecsElapsed() / 1e3 / runs << "\n";
        return 0;
    }

    if (mode == u"memory" || mode == u"memory-bare") {
        if (mode == u"memory-bare") {
            QWidget *window = bareWindow(args.value(1).toInt());
            window->show();
            QApplication::processEvents();
            out() << peakKilobytes() << "\n";
            return 0;
        }
        Probe program;
        if (args.value(1) == u"--no-library") { // the window alone, for the analysis
            program.window.show();
            QApplication::processEvents();
            out() << peakKilobytes() << "\n";
            return 0;
        }
        if (!program.load(args.value(1)))
            return 1;
        program.window.show();
        QApplication::processEvents();
        program.form().c.searchBox->setText(args.value(2));
        program.form().c.searchButton->Click();
        waitForSearch(program.form());
        // Lets paints still queued for the filled panel happen, so that their memory is in the
        // peak.
        QApplication::processEvents();
        out() << peakKilobytes() << "\n";
        return 0;
    }
    // Also reached when no mode is given. Status 2 marks wrong usage, where 1 marks a run that
    // failed.
    QTextStream(stderr) << "unknown mode\n";
    return 2;
}
