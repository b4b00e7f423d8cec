// skalvor-catalogue: builds a library's catalogue, or writes a first ini.dta.
#include "catalogue/CatalogueBuilder.h"
#include "files/RecordFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <unistd.h>

namespace {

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

int usage()
{
    err() << "usage: skalvor-catalogue [--force] LIBRARY_ROOT\n"
             "       skalvor-catalogue --write-ini LIBRARY_ROOT PLAYER_COMMAND\n"
             "Builds LIBRARY_ROOT/MP3database/database.mdb from LIBRARY_ROOT/mp3/<artist>/...\n"
             "--write-ini writes ini.dta in the current folder; it never replaces one.\n";
    return 2;
}

int writeIni(const QString &root, const QString &player)
{
    const QString path = QStringLiteral("ini.dta");
    if (QFileInfo::exists(path)) {
        err() << "skalvor-catalogue: " << QFileInfo(path).absoluteFilePath()
              << " already exists; it is left as it is.\n";
        return 1;
    }
    // Tagged record: type 8, length, text; the root ends with a separator.
    QString stored = root;
    if (!stored.endsWith(u'/') && !stored.endsWith(u'\\'))
        stored += u'/';
    auto rootRecord = RecordFile::encodeText(stored);
    auto playerRecord = RecordFile::encodeText(player);
    const bool rootFits =
        rootRecord &&
        (uchar(rootRecord->at(0)) | uchar(rootRecord->at(1)) << 8) <= RecordFile::maxTaggedLength;
    if (!rootRecord || !playerRecord || !rootFits) {
        err() << "skalvor-catalogue: "
              << (!rootRecord     ? rootRecord.error().message
                  : !playerRecord ? playerRecord.error().message
                                  : QStringLiteral("the library root is too long"))
              << "\n";
        return 1;
    }
    QByteArray tagged(RecordFile::recordSize, '\0');
    tagged[0] = 8;
    tagged.replace(2, 148, rootRecord->left(148));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tagged + *playerRecord) != 300 ||
        !file.commit()) {
        err() << "skalvor-catalogue: cannot write " << path << ": " << file.errorString() << "\n";
        return 1;
    }
    out() << "wrote " << QFileInfo(path).absoluteFilePath() << "\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--write-ini") {
        if (args.size() != 3)
            return usage();
        return writeIni(args.at(1), args.at(2));
    }
    CatalogueBuildOptions options;
    if (args.removeAll(QStringLiteral("--force")) > 0)
        options.force = true;
    if (args.size() != 1 || args.at(0).startsWith(u'-'))
        return usage();
    const bool terminal = isatty(STDERR_FILENO);
    if (terminal) {
        options.progress = [](int done, int total) {
            if (done % 100 == 0 || done == total)
                err() << "\rscanning artist folders: " << done << " of " << total << Qt::flush;
        };
    }
    auto summary = CatalogueBuilder::build(args.at(0), options);
    if (terminal)
        err() << "\n";
    if (!summary) {
        err() << "skalvor-catalogue: " << summary.error().message << "\n";
        return 1;
    }
    for (const QString &warning : summary->warnings)
        err() << "skalvor-catalogue: warning: " << warning << "\n";
    out() << summary->cataloguePath << ": " << summary->artists << " artists, " << summary->songs
          << " songs, " << summary->albums << " albums";
    if (!summary->backupPath.isEmpty())
        out() << "; the old catalogue is kept as " << summary->backupPath;
    out() << "\n";
    return 0;
}
