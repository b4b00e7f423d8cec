// skalvor-catalogue: builds a library's catalogue, or writes a first ini.dta.
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/SqliteStartup.h"
#include "files/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

// Another build holds the catalogue's lock; nothing was written.
constexpr int lockedStatus = 4;

// Made on first use and kept until the program ends, when its destructor writes out whatever is
// still buffered. Results go here, apart from errors.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}
// Messages and the progress line share this one stream, so their order holds. It is buffered: text
// that must appear while a build runs needs Qt::flush.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// One line on stderr, redrawn in place at most ten times a second: a large library has tens of
// thousands of folders. A bar when the last catalogue says how many folders to expect.
class ProgressBar
{
  public:
    ProgressBar() { m_sinceShown.start(); }
    void show(const CatalogueBuildProgress &progress)
    {
        // The first report is drawn at once; a later one within 100 ms of the last drawn is
        // dropped, not queued, so the final counts may never appear.
        if (m_shown && m_sinceShown.elapsed() < 100)
            return;
        m_sinceShown.restart();
        m_shown = true;
        QString line;
        if (progress.expectedFolders > 0) {
            constexpr int width = 30;
            // More folders may turn up than were expected: without the cap, filled could pass
            // width and the number of dashes would turn negative. For 50 of 200 folders, 50 * 30 /
            // 200 gives 7 marks and 23 dashes, beside 25 %.
            const int done = std::min(progress.folders, progress.expectedFolders);
            const int filled = int(qint64(done) * width / progress.expectedFolders);
            line = QStringLiteral("[%1%2] %3 % ")
                       .arg(QString(filled, u'#'), QString(width - filled, u'-'))
                       .arg(qint64(done) * 100 / progress.expectedFolders, 3);
        }
        // The artist goes in last: a name holding something like %1 would otherwise be filled in
        // by the next arg call.
        line += QStringLiteral("%1 folders, %2 tracks: %3")
                    .arg(progress.folders)
                    .arg(progress.files)
                    .arg(progress.artist);
        // Cut to the terminal's usual width so that the line never wraps and stays in place.
        err() << "\r\x1b[K" << line.left(79) << Qt::flush;
    }
    // Wipes the line so that what is printed next starts at the left edge; does nothing when no
    // report was drawn.
    void clear()
    {
        if (m_shown)
            err() << "\r\x1b[K" << Qt::flush;
    }

  private:
    QElapsedTimer m_sinceShown;
    bool m_shown = false;
};

int usage(QTextStream &stream, int status)
{
    stream << "usage: skalvor-catalogue [--force] [--full] [--wait] [--verbose] LIBRARY_ROOT\n"
              "       skalvor-catalogue --write-ini [--replace] LIBRARY_ROOT PLAYER_COMMAND\n"
              "Builds LIBRARY_ROOT/MP3database/database.mdb from LIBRARY_ROOT/mp3/<artist>/...\n"
              "and keeps the catalogue it replaces as database.mdb.bak. It refuses to replace\n"
              "one it did not make, or one holding over twice the songs it finds (an unmounted\n"
              "disk?), unless given --force. It lists again only the folders that changed\n"
              "since the catalogue was written; --full lists every folder.\n"
              "While another build (here or on another computer) updates the catalogue it\n"
              "stops with status 4, naming it; --wait waits for that build to finish instead.\n"
              "--verbose also says how many folders were listed.\n"
              "--write-ini writes ini.dta in the current folder; it replaces one only with\n"
              "--replace, keeping the old one as ini.dta.bak.\n"
              "Exit status: 0 built, 1 failed or refused, 2 wrong usage, 3 built but some\n"
              "folders could not be read, 4 another build holds the catalogue's lock.\n"
              "See skalvor-catalogue(1).\n";
    return status;
}

int writeIni(const QString &root, const QString &player, bool replace)
{
    const QString path = SettingsFile::fileName;
    const bool exists = QFileInfo::exists(path);
    if (exists && !replace) {
        err() << "skalvor-catalogue: " << QFileInfo(path).absoluteFilePath()
              << " already exists; it is left as it is (--replace replaces it, keeping it as "
                 "ini.dta.bak).\n";
        return 1;
    }
    // The backup sits beside the settings file under the same name plus .bak; with no old file
    // there is nothing to keep.
    const QString backup = exists ? path + QStringLiteral(".bak") : QString();
    if (auto written = SettingsFile::write(path, {root, player}, backup); !written) {
        err() << "skalvor-catalogue: " << written.error().message << "\n";
        return 1;
    }
    out() << "wrote " << QFileInfo(path).absoluteFilePath();
    if (exists)
        out() << "; the old one is kept as " << QFileInfo(backup).absoluteFilePath();
    out() << "\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    SqliteStartup::configure();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Holds only when --help stands alone; after --force, for instance, it reaches the dash check
    // below and ends with status 2.
    if (args == QStringList{QStringLiteral("--help")})
        return usage(out(), 0);
    if (args.value(0) == u"--write-ini") {
        const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
        // Left are --write-ini itself, the library and the player, so a player command with
        // arguments of its own must come as one quoted word.
        if (args.size() != 3)
            return usage(err(), 2);
        return writeIni(args.at(1), args.at(2), replace);
    }
    // removeAll takes out every occurrence and returns how many there were, so options may stand
    // before or after the folder and may be repeated.
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    CatalogueBuildOptions options;
    options.full = args.removeAll(QStringLiteral("--full")) > 0;
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    if (args.removeAll(QStringLiteral("--wait")) > 0) {
        // told lives in the closure, hence mutable: the holder is named once, however often this
        // is called, and every call answers true to go on waiting.
        options.whileLocked = [told = false](const CatalogueLockHolder &holder) mutable {
            if (!told)
                err() << "skalvor-catalogue: " << holder.description()
                      << " Waiting for it to finish.\n"
                      << Qt::flush;
            told = true;
            return true;
        };
    }
    // With the known options taken out, one argument must remain. A leading dash means an unknown
    // option, so a folder named -x has to be given as ./-x.
    if (args.size() != 1 || args.at(0).startsWith(u'-'))
        return usage(err(), 2);
    // Off a terminal (a script, a log) the bar would only be noise.
    std::optional<ProgressBar> bar;
    if (isatty(STDERR_FILENO)) {
        bar.emplace();
        // The callback refers to bar, which therefore has to be declared outside this block and
        // outlive the build.
        options.progress = [&bar](const CatalogueBuildProgress &progress) { bar->show(progress); };
    }
    auto summary = CatalogueBuilder::build(args.at(0), force, options);
    if (bar)
        bar->clear();
    if (!summary) {
        const Error &error = summary.error();
        err() << "skalvor-catalogue: " << error.message;
        if (error.kind == Error::Kind::Locked)
            err() << " Run again with --wait to wait for it.";
        if (error.kind == Error::Kind::Inconsistent)
            err() << " Run again with --full to rebuild it from scratch.";
        err() << "\n";
        return error.kind == Error::Kind::Locked ? lockedStatus : 1;
    }
    // Warnings alone leave the exit status at 0; only folders that could not be read turn it into
    // 3.
    for (const QString &warning : summary->warnings)
        err() << "skalvor-catalogue: warning: " << warning << "\n";
    out() << summary->cataloguePath << ": " << summary->artists << " artists, " << summary->songs
          << " songs, " << summary->albums << " albums";
    if (!summary->backupPath.isEmpty())
        out() << "; the old catalogue is kept as " << summary->backupPath;
    out() << "\n";
    if (verbose)
        out() << "folders listed: " << summary->foldersListed << "\n";
    // Written, but not all of it is current: a script should notice.
    return summary->unreadableFolders.isEmpty() ? 0 : 3;
}
