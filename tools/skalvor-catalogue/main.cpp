// skalvor-catalogue: builds a library's catalogue, or writes a first ini.dta.
#include "catalogue/CatalogueBuilder.h"
#include "files/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <unistd.h>

namespace {

// The stream is built on the first call and then shared, so all normal output goes through one
// buffer, which is written out at the latest when the program exits.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Hands back the status it was given, so main can print the text and return in one statement: 0 on
// stdout for --help, 2 on stderr for wrong arguments.
int usage(QTextStream &stream, int status)
{
    stream << "usage: skalvor-catalogue [--force] LIBRARY_ROOT\n"
              "       skalvor-catalogue --write-ini [--replace] LIBRARY_ROOT PLAYER_COMMAND\n"
              "Builds LIBRARY_ROOT/MP3database/database.mdb from LIBRARY_ROOT/mp3/<artist>/...\n"
              "and keeps the catalogue it replaces as database.mdb.bak. It refuses to replace\n"
              "one it did not make, or one holding over twice the songs it finds (an unmounted\n"
              "disk?), unless given --force.\n"
              "--write-ini writes ini.dta in the current folder; it replaces one only with\n"
              "--replace, keeping the old one as ini.dta.bak.\n"
              "See skalvor-catalogue(1).\n";
    return status;
}

int writeIni(const QString &root, const QString &player, bool replace)
{
    const QString path = SettingsFile::fileName;
    // Looked up once, before anything is written. The same answer decides the refusal, the backup
    // name and the closing message, and after the write the file would exist in either case.
    const bool exists = QFileInfo::exists(path);
    if (exists && !replace) {
        err() << "skalvor-catalogue: " << QFileInfo(path).absoluteFilePath()
              << " already exists; it is left as it is (--replace replaces it, keeping it as "
                 "ini.dta.bak).\n";
        return 1;
    }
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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--help")})
        return usage(out(), 0);
    // value(0) gives an empty string for an empty list, so a call without arguments falls through
    // to the size check below, where at(0) would be out of range.
    if (args.value(0) == u"--write-ini") {
        // The flag is taken out wherever it stands, so both "--write-ini --replace ROOT CMD" and
        // "--write-ini ROOT CMD --replace" leave three entries. A player command with spaces must
        // be quoted to stay one entry.
        const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
        if (args.size() != 3)
            return usage(err(), 2);
        return writeIni(args.at(1), args.at(2), replace);
    }
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    // A leftover that begins with a dash counts as an unknown option, so a folder named "-x" has
    // to be given as "./-x".
    if (args.size() != 1 || args.at(0).startsWith(u'-'))
        return usage(err(), 2);
    // The progress line rewrites itself with carriage returns, which only makes sense on a
    // terminal; with stderr redirected no callback is set.
    const bool terminal = isatty(STDERR_FILENO);
    CatalogueBuildOptions options;
    QElapsedTimer sinceShown;
    CatalogueBuildProgress last;
    auto show = [](const CatalogueBuildProgress &progress) {
        err() << "\rscanning: " << progress.folders << " folders, " << progress.files << " tracks"
              << Qt::flush;
    };
    if (terminal) {
        // A large library has tens of thousands of folders; a few lines a second are enough.
        sinceShown.start();
        options.progress = [&](const CatalogueBuildProgress &progress) {
            // Kept on every call, even when nothing is drawn, so that the final counts are at hand
            // after the build.
            last = progress;
            if (sinceShown.elapsed() >= 100) {
                sinceShown.restart();
                show(progress);
            }
        };
    }
    auto summary = CatalogueBuilder::build(args.at(0), force, options);
    // Draws the counts that the 100 ms limit may have held back, then ends the line so that errors
    // and warnings start on one of their own.
    if (terminal && last.folders > 0) {
        show(last);
        err() << "\n";
    }
    if (!summary) {
        err() << "skalvor-catalogue: " << summary.error().message << "\n";
        return 1;
    }
    // Warnings go to stderr and leave the exit status at 0.
    for (const QString &warning : summary->warnings)
        err() << "skalvor-catalogue: warning: " << warning << "\n";
    out() << summary->cataloguePath << ": " << summary->artists << " artists, " << summary->songs
          << " songs, " << summary->albums << " albums";
    if (!summary->backupPath.isEmpty())
        out() << "; the old catalogue is kept as " << summary->backupPath;
    out() << "\n";
    return 0;
}
