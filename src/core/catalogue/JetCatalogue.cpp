// JetCatalogue: an Access catalogue read through the separate reader program, its fields turned
// into the values the window shows.
#include "catalogue/JetCatalogue.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/JetRowStream.h"

#include <QFile>
#include <QLocale>

namespace {

// A field as the program sees it: the reader sends the text libmdb gives and the field's kind.
CatalogueValue valueOf(const JetField &field)
{
    // Null has a kind of its own, so it is told apart before the text is looked at; an empty text
    // field stays an empty text.
    if (field.kind == JetRowStream::nullText)
        return {CatalogueValue::Null{}};
    const QString text = QString::fromUtf8(field.text);
    if (field.kind == JetRowStream::text)
        return {text};
    // For kinds other than text, an empty field counts as null and never reaches the number
    // parsing.
    if (field.text.isEmpty())
        return {CatalogueValue::Null{}};
    bool ok = false;
    if (field.kind == JetRowStream::wholeNumber) {
        const qint64 whole = text.toLongLong(&ok);
        // Digits that do not parse, or that overflow 64 bits, are passed on as text instead of
        // turning into 0.
        return ok ? CatalogueValue{whole} : CatalogueValue{text};
    }
    if (field.kind == JetRowStream::realNumber) {
        // The C locale takes a point as the decimal sign, whatever the user's own locale is.
        const double real = QLocale::c().toDouble(text, &ok);
        return ok ? CatalogueValue{real} : CatalogueValue{text};
    }
    return {text};
}

// Jet 3 files have 2 KB pages, later versions 4 KB; the version is the byte at 0x14.
qint64 pageSizeOf(const QByteArray &head)
{
    // A head of 20 bytes or fewer does not reach the version byte and is taken as having 4 KB
    // pages.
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
    // This handle serves only the checks here and closes on return; the rows are later read by
    // path.
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error{QStringLiteral("The catalogue %1 cannot be opened for reading: %2.")
                         .arg(nativePath, file.errorString())};
    }
    // A file cut short no longer ends on a page boundary; libmdb would read on silently.
    if (file.size() % pageSizeOf(file.read(0x20)) != 0) {
        // For example, 10,000 bytes in 4 KB pages leave 1,808 over, so the file is refused before
        // any row is read.
        return Error{QStringLiteral("The catalogue %1 is damaged: the file is cut short. "
                                    "Restore it from a backup or build it again with "
                                    "skalvor-catalogue.")
                         .arg(nativePath)};
    }
    return std::unique_ptr<CatalogueEngine>(new JetCatalogue(nativePath, reader));
}

Result<std::vector<ArtistRow>> JetCatalogue::readArtists()
{
    namespace Schema = CatalogueSchema::Artists;
    const QString table = Schema::table;
    std::vector<ArtistRow> rows;
    // The fields arrive in the order of the column list passed to read() below: artist, songs,
    // albums. The indexes here and that list must change together.
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        auto place = [&](QLatin1String field) { return FieldPlace{m_path, table, field, row}; };
        // The counts are converted before the name, so a row with several bad fields reports songs
        // first, then albums, then the artist.
        auto songs = CatalogueConversion::toCount(valueOf(fields[1]), place(Schema::songs));
        if (!songs)
            return songs.error();
        auto albums = CatalogueConversion::toCount(valueOf(fields[2]), place(Schema::albums));
        if (!albums)
            return albums.error();
        auto artist = CatalogueConversion::toText(valueOf(fields[0]), place(Schema::artist));
        if (!artist)
            return artist.error();
        rows.push_back({*artist, *songs, *albums});
        return {};
    };
    // A failure discards the rows gathered so far: the caller gets the whole table or an error.
    if (auto failed = JetReaderProcess::read(
            m_path, {{table, {Schema::artist, Schema::songs, Schema::albums}, onRow}}, m_reader);
        !failed.ok())
        return failed.error();
    return rows;
}

Result<CatalogueTotals> JetCatalogue::readTotals()
{
    namespace Schema = CatalogueSchema::Totals;
    const QString table = Schema::table;
    const QLatin1String names[] = {Schema::songs, Schema::albums, Schema::artists};
    // Stays empty until a row has been read, which tells a table without rows from one whose
    // totals are blank.
    std::optional<CatalogueTotals> totals;
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        // Later rows leave before any conversion, so a bad value in them cannot fail the read.
        if (totals)
            return {}; // only the first row counts
        CatalogueTotals read;
        // Runs parallel to names and to the column list below; all three must keep the same order,
        // or a total lands in the wrong member.
        QString *targets[] = {&read.songs, &read.albums, &read.artists};
        for (size_t i = 0; i < 3; ++i) {
            auto text =
                CatalogueConversion::toText(valueOf(fields[i]), {m_path, table, names[i], row});
            if (!text)
                return text.error();
            *targets[i] = *text;
        }
        // Set only once all three fields have converted, so a half-read row is never kept.
        totals = read;
        return {};
    };
    if (auto failed = JetReaderProcess::read(
            m_path, {{table, {Schema::songs, Schema::albums, Schema::artists}, onRow}}, m_reader);
        !failed.ok())
        return failed.error();
    // Tested after the reader's own failure, so that a broken read is not reported as a missing
    // row.
    if (!totals) {
        return Error{QStringLiteral("The catalogue %1 cannot be read: table Total has no row. "
                                    "Build the catalogue again with skalvor-catalogue.")
                         .arg(m_path)};
    }
    return *totals;
}

// Rows go straight into the caller's index, so those added before a failure stay in it. finish()
// is not called here, and the Stopped that the index may throw while adding a row is not caught
// here.
Result<void> JetCatalogue::readFiles(FileNameIndex &into, std::stop_token stop)
{
    namespace Schema = CatalogueSchema::Files;
    const QString table = Schema::table;
    auto onRow = [&](const std::vector<JetField> &fields, qint64 row) -> Result<void> {
        const JetField &name = fields[0], &path = fields[1];
        // Two non-empty texts go on as raw UTF-8, which spares building a QString for each plain
        // ASCII row. Everything else, empty texts included, takes the slower way below.
        if (name.kind == JetRowStream::text && path.kind == JetRowStream::text &&
            !name.text.isEmpty() && !path.text.isEmpty()) {
            into.appendUtf8(name.text, path.text);
            return {};
        }
        auto optionalText = [&](const JetField &field,
                                QLatin1String fieldName) -> std::optional<QString> {
            const CatalogueValue value = valueOf(field);
            // Null is no error at this point: it is recorded with the row, and a null path is
            // reported by the index's find() only when that row is a hit.
            if (value.isNull())
                return std::nullopt;
            return *CatalogueConversion::toText(value, {m_path, table, fieldName, row});
        };
        into.append(optionalText(name, Schema::name), optionalText(path, Schema::path));
        return {};
    };
    return JetReaderProcess::read(m_path, {{table, {Schema::name, Schema::path}, onRow}}, m_reader,
                                  std::move(stop));
}
