// Fuzz target: the packed file-name index against the plainest possible search. The fuzzer's
// bytes become a pattern and Data rows (NULL or any text), loaded the way one of the catalogue
// readers loads them: straight into the index, as UTF-8 rows, from an SQLite catalogue, or
// through the Access reader's stream. Any difference from the reference aborts.
//
// Input: a loader byte (low 2 bits: which loader; the rest: small chunks, to cross them), then
// the pattern and each row's name and path as fields. A field is a kind byte (low 2 bits: 0 NULL,
// 1 UTF-16LE units, 2 UTF-8 bytes, 3 for a path: folder bytes, "\" and the row's name; high 6
// bits: the length's high part), a length byte (not for NULL), then the length's units or bytes.
#include "../CatalogueWriter.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/JetCatalogue.h"

#include <QDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

enum Loader { Direct = 0, Utf8Rows = 1, Sqlite = 2, ReaderStream = 3 };

// One field in both forms a reader may hand over: a QString, and stored UTF-8 bytes.
struct Field
{
    std::optional<QString> text;
    std::optional<QByteArray> bytes;
};

class Input
{
  public:
    Input(const uint8_t *data, size_t size) : m_at(data), m_end(data + size) {}
    bool atEnd() const { return m_at >= m_end; }
    uint8_t byte() { return m_at < m_end ? *m_at++ : 0; }

    Field field(const Field *name)
    {
        const uint8_t kind = byte();
        if ((kind & 3) == 0)
            return {};
        const size_t length = size_t(byte()) | size_t(kind >> 2) << 8;
        if ((kind & 3) == 1) {
            QString text;
            for (size_t i = 0; i < length && !atEnd(); ++i) {
                const uint8_t low = byte();
                text += QChar(char16_t(low | byte() << 8));
            }
            return {text, text.toUtf8()};
        }
        const size_t taken = std::min(length, size_t(m_end - m_at));
        QByteArray bytes(reinterpret_cast<const char *>(m_at), qsizetype(taken));
        m_at += taken;
        if ((kind & 3) == 3 && name && name->text) {
            return {QString::fromUtf8(bytes) + u'\\' + *name->text, bytes + '\\' + *name->bytes};
        }
        return {QString::fromUtf8(bytes), bytes};
    }

  private:
    const uint8_t *m_at;
    const uint8_t *m_end;
};

struct TextRow
{
    std::optional<QString> name;
    std::optional<QString> path;
};

// The search written in the most obvious way.
Result<QStringList> referenceSearch(const std::vector<TextRow> &rows,
                                    const FileNamePattern &pattern)
{
    QStringList paths;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].name || !pattern.matches(*rows[i].name))
            continue;
        if (!rows[i].path)
            return Error{QStringLiteral("row %1,").arg(i + 1)};
        paths << *rows[i].path;
    }
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

std::optional<QString> fromStored(const std::optional<QByteArray> &bytes)
{
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

QString shown(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << QString::fromLatin1(path.toUtf8().toPercentEncoding("\\ "));
    return out.join(QStringLiteral(" | "));
}

[[noreturn]] void differs(const char *loader, const QString &what)
{
    std::fprintf(stderr, "search differs from the reference (%s): %s\n", loader,
                 what.toUtf8().constData());
    std::abort();
}

QString workFolder()
{
    static const QString folder = [] {
        const QString path =
            QDir::tempPath() + QStringLiteral("/skalvor-fuzz-search-%1").arg(getpid());
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t head = in.byte();
    const auto loader = Loader(head & 3);
    const qsizetype chunkBytes = (head >> 2) ? (head >> 2) * 4 : FileNameIndex::defaultChunkBytes;
    const Field patternField = in.field(nullptr);
    const FileNamePattern pattern(patternField.text.value_or(QString()));

    std::vector<Field> names, paths;
    while (!in.atEnd() && names.size() < 10000) {
        names.push_back(in.field(nullptr));
        paths.push_back(in.field(&names.back()));
    }

    // What each reader makes of the rows: QStrings as given, or the stored bytes read as UTF-8.
    std::vector<TextRow> expectedRows;
    std::vector<StoredRow> stored;
    for (size_t i = 0; i < names.size(); ++i) {
        stored.push_back({names[i].bytes, paths[i].bytes});
        if (loader == Direct)
            expectedRows.push_back({names[i].text, paths[i].text});
        else
            expectedRows.push_back({fromStored(names[i].bytes), fromStored(paths[i].bytes)});
    }

    FileNameIndex index(chunkBytes);
    const char *loaderName = "direct";
    const QString file = workFolder() + QStringLiteral("/catalogue.mdb");
    if (loader == Direct) {
        for (const TextRow &row : expectedRows)
            index.append(row.name, row.path);
    } else if (loader == Utf8Rows) {
        loaderName = "UTF-8 rows";
        for (const StoredRow &row : stored) {
            if (row.name && row.path)
                index.appendUtf8(*row.name, *row.path);
            else
                index.append(fromStored(row.name), fromStored(row.path));
        }
    } else if (loader == Sqlite) {
        loaderName = "SQLite catalogue";
        if (!writeSqliteCatalogue(file, stored))
            differs(loaderName, QStringLiteral("the catalogue could not be written"));
        auto catalogue = openCatalogue(file);
        if (!catalogue)
            differs(loaderName, catalogue.error().message);
        if (auto read = (*catalogue)->readFiles(index); !read)
            differs(loaderName, read.error().message);
    } else {
        loaderName = "Access reader stream";
        static const QString printer = writeStreamPrinter(workFolder());
        if (!writeReaderStreamFile(file, stored))
            differs(loaderName, QStringLiteral("the stream could not be written"));
        auto catalogue = JetCatalogue::open(file, JetReaderOptions{printer, 60'000});
        if (!catalogue)
            differs(loaderName, catalogue.error().message);
        if (auto read = (*catalogue)->readFiles(index); !read)
            differs(loaderName, read.error().message);
    }
    index.finish();

    const auto expected = referenceSearch(expectedRows, pattern);
    const auto found = index.search(pattern, file);
    if (!expected) {
        if (found)
            differs(loaderName, QStringLiteral("expected the NULL path error at %1, got %2")
                                    .arg(expected.error().message, shown(*found)));
        if (!found.error().message.contains(expected.error().message))
            differs(loaderName, QStringLiteral("expected the error at %1, got: %2")
                                    .arg(expected.error().message, found.error().message));
        return 0;
    }
    if (!found)
        differs(loaderName, QStringLiteral("unexpected error: ") + found.error().message);
    if (*found != *expected)
        differs(loaderName,
                QStringLiteral("expected %1\n  got %2").arg(shown(*expected), shown(*found)));
    return 0;
}
