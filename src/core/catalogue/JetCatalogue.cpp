#include "catalogue/JetCatalogue.h"

#include "catalogue/JetRowStream.h"

#include <QFile>
#include <QLocale>

namespace {

// A field as the program sees it: the reader sends the text libmdb gives and the field's kind.
CatalogueValue valueOf(const JetField &field)
{
    if (field.kind == JetRowStream::nullText)
        return {CatalogueValue::Null{}};
    const QString text = QString::fromUtf8(field.text);
    if (field.kind == JetRowStream::text)
        return {text};
    if (field.text.isEmpty())
        return {CatalogueValue::Null{}};
    bool ok = false;
    if (field.kind == JetRowStream::wholeNumber) {
        const qint64 whole = text.toLongLong(&ok);
        return ok ? CatalogueValue{whole} : CatalogueValue{text};
    }
    if (field.kind == JetRowStream::realNumber) {
        const double real = QLocale::c().toDouble(text, &ok);
        return ok ? CatalogueValue{real} : CatalogueValue{text};
    }
    return {text};
}

// Jet 3 files have 2 KB pages, later versions 4 KB; the version is the byte at 0x14.
qint64 pageSizeOf(const QByteArray &head)
{
    return head.size() > 0x14 && head.at(0x14) == 0 ? 2048 : 4096;
}

} // namespace

Result<std::unique_ptr<CatalogueEngine>> JetCatalogue::open(const QString &nativePath)
{
    return open(nativePath, JetReaderProcess::defaultsFor(nativePath));
}

Result<std::unique_ptr<CatalogueEngine>> JetCatalogue::open(const QString &nativePath,
                                                            const JetReaderOptions &reader)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error{QStringLiteral("The catalogue %1 cannot be opened for reading: %2.")
                         .arg(nativePath, file.errorString())};
    }
    // A file cut short no longer ends on a page boundary; libmdb would read on silently.
    if (file.size() % pageSizeOf(file.read(0x20)) != 0) {
        return Error{QStringLiteral("The catalogue %1 is damaged: the file is cut short. "
                                    "Restore it from a backup or build it again with "
                                    "skalvor-catalogue.")
                         .arg(nativePath)};
    }
    return std::unique_ptr<CatalogueEngine>(new JetCatalogue(nativePath, reader));
}

Result<std::vector<ArtistRow>> JetCatalogue::readArtists()
{
    const QString table = QStringLiteral("Artister");
    std::vector<ArtistRow> rows;
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        auto place = [&](const char *field) {
            return FieldPlace{m_path, table, QString::fromLatin1(field), row};
        };
        auto songs = CatalogueConversion::toCount(valueOf(fields[1]), place("melodier"));
        if (!songs)
            return songs.error();
        auto albums = CatalogueConversion::toCount(valueOf(fields[2]), place("album"));
        if (!albums)
            return albums.error();
        auto artist = CatalogueConversion::toText(valueOf(fields[0]), place("Artist"));
        if (!artist)
            return artist.error();
        rows.push_back({*artist, *songs, *albums});
        return {};
    };
    if (auto failed = JetReaderProcess::read(
            m_path,
            {{table,
              {QStringLiteral("Artist"), QStringLiteral("melodier"), QStringLiteral("album")},
              onRow}},
            m_reader);
        !failed.ok())
        return failed.error();
    return rows;
}

Result<CatalogueTotals> JetCatalogue::readTotals()
{
    const QString table = QStringLiteral("Total");
    const char *names[] = {"Totalt", "Album", "Artister"};
    std::optional<CatalogueTotals> totals;
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        if (totals)
            return {}; // only the first row counts
        CatalogueTotals read;
        QString *targets[] = {&read.songs, &read.albums, &read.artists};
        for (size_t i = 0; i < 3; ++i) {
            auto text = CatalogueConversion::toText(
                valueOf(fields[i]), {m_path, table, QString::fromLatin1(names[i]), row});
            if (!text)
                return text.error();
            *targets[i] = *text;
        }
        totals = read;
        return {};
    };
    if (auto failed = JetReaderProcess::read(
            m_path,
            {{table,
              {QStringLiteral("Totalt"), QStringLiteral("Album"), QStringLiteral("Artister")},
              onRow}},
            m_reader);
        !failed.ok())
        return failed.error();
    if (!totals) {
        return Error{QStringLiteral("The catalogue %1 cannot be read: table Total has no row. "
                                    "Build the catalogue again with skalvor-catalogue.")
                         .arg(m_path)};
    }
    return *totals;
}

Result<void> JetCatalogue::readFiles(FileNameIndex &into)
{
    const QString table = QStringLiteral("Data");
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        const JetField &name = fields[0], &path = fields[1];
        if (name.kind == JetRowStream::text && path.kind == JetRowStream::text &&
            !name.text.isEmpty() && !path.text.isEmpty()) {
            into.appendUtf8(name.text, path.text);
            return {};
        }
        auto optionalText = [&](const JetField &field,
                                const char *fieldName) -> std::optional<QString> {
            const CatalogueValue value = valueOf(field);
            if (value.isNull())
                return std::nullopt;
            return *CatalogueConversion::toText(
                value, {m_path, table, QString::fromLatin1(fieldName), row});
        };
        into.append(optionalText(name, "filnavn"), optionalText(path, "Path"));
        return {};
    };
    return JetReaderProcess::read(
        m_path, {{table, {QStringLiteral("filnavn"), QStringLiteral("Path")}, onRow}}, m_reader);
}
