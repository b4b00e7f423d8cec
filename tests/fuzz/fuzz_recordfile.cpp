// Fuzz target: record files of any bytes, through the settings and exclusion read loops and a
// mixed sequence of reads. Every text read must store back to the very bytes it came from.
#include "exclusion/ExclusionStore.h"
#include "files/CodePage.h"
#include "files/RecordFile.h"
#include "files/SettingsFile.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <unistd.h>

namespace {

QString scratchFile()
{
    return QStringLiteral("/tmp/skalvor-fuzz-record-%1.dta").arg(getpid());
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = scratchFile();
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    (void)SettingsFile::read(path);
    if (auto rows = ExclusionStore::read(path))
        check(rows->size() <= qsizetype(size / RecordFile::recordSize));

    auto file = RecordFile::open(path);
    check(file.ok());
    const size_t records = size / RecordFile::recordSize;
    for (size_t i = 0; i <= records; ++i) {
        const bool tagged = size > 0 && (data[i % size] & 1);
        const bool endedBefore = (*file)->atEnd();
        auto text = tagged ? (*file)->readTagged() : (*file)->readText();
        check(!endedBefore || (*file)->atEnd()); // the end indicator never clears
        if (!text)
            continue;
        if ((*file)->atEnd()) {
            check(text->isEmpty());
            continue;
        }
        // Any stored text can be written back, byte for byte.
        const QByteArray record(reinterpret_cast<const char *>(data) + i * RecordFile::recordSize,
                                RecordFile::recordSize);
        const int at = tagged ? 4 : 2;
        if (!tagged || uint8_t(record[0]) == 8) {
            const int length = uint8_t(record[at - 2]) | uint8_t(record[at - 1]) << 8;
            auto back = CodePage::toAnsi(*text);
            check(back.ok());
            check(*back == record.mid(at, length));
        }
    }
    check((*file)->atEnd());
    (void)(*file)->close();
    QFile::remove(path);
    return 0;
}
