// Fuzz target: any bytes as the catalogue an update starts from. Its folder records, artists and
// tracks are read as an update reads them, and the library beside it is walked with them: nothing
// may be entered or recorded by a path that is not a plain path inside the mp3 folder.
#include "catalogue/BuiltCatalogue.h"
#include "catalogue/LibraryWalk.h"
#include "catalogue/RecordedNames.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small library inside a folder that holds a track and a folder of its own: a walk that climbs
// out of the mp3 folder finds them.
QString makeLibrary()
{
    const QString root = QStringLiteral("/tmp/skalvor-fuzz-earlier-%1").arg(getpid());
    for (const char *file : {"outside.mp3", "Private/p.mp3", "library/mp3/A/1.mp3",
                             "library/mp3/A/Gold/2.mp3", "library/mp3/B/x.mp3"}) {
        const QString path = root + '/' + QLatin1String(file);
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }
    QDir().mkpath(root + QStringLiteral("/library/MP3database"));
    // Times the kept inputs record, with no change time of its own: their records are taken as
    // unchanged, and their sub-folders entered by name.
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const char *folder : {"", "/A", "/A/Gold", "/B"}) {
        const QByteArray path = QFile::encodeName(root + QStringLiteral("/library/mp3") + folder);
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
    }
    return root + QStringLiteral("/library");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString library = makeLibrary();
    const QString catalogue = library + QStringLiteral("/MP3database/database.mdb");
    {
        QFile file(catalogue);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    (void)BuiltCatalogue::folderCount(catalogue);
    (void)BuiltCatalogue::artists(catalogue);
    LibraryWalkOptions options;
    options.earlier = BuiltCatalogue::folders(catalogue);
    options.threads = 1;
    const LibraryWalk walk = LibraryWalker::walk(library + QStringLiteral("/mp3"), options);
    BuiltCatalogue::EarlierTracks tracks(catalogue);
    for (const WalkedFolder &folder : walk.folders) {
        if (!RecordedNames::isRelativePath(folder.path))
            __builtin_trap(); // entered or recorded outside the mp3 folder
        (void)tracks.of(folder);
    }
    return 0;
}
