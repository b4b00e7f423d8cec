// SqliteCatalogue: a catalogue in SQLite, read table by table with fields found by name.
#include "catalogue/SqliteCatalogue.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/ImmutableUri.h"

#include <QHash>
#include <QUrl>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace {

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

CatalogueValue valueAt(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return {CatalogueValue::Null{}};
    case SQLITE_INTEGER:
        return {qint64(sqlite3_column_int64(stmt, column))};
    case SQLITE_FLOAT:
        return {sqlite3_column_double(stmt, column)};
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return {QString::fromUtf8(text, sqlite3_column_bytes(stmt, column))};
    }
    }
}

// The usual field read straight from the row, without the general conversion: a whole number that
// fits a count, or text. Anything else is left to CatalogueConversion, which also words the errors.
std::optional<qint32> plainCount(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER)
        return std::nullopt;
    const sqlite3_int64 whole = sqlite3_column_int64(stmt, column);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(whole);
}

std::optional<QString> plainText(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// The column index of each wanted field, matched without regard to case as Access does.
Result<std::vector<int>> columnsByName(sqlite3_stmt *stmt, const QStringList &fields,
                                       const QString &file, const QString &table)
{
    QHash<QString, int> byName;
    for (int i = sqlite3_column_count(stmt) - 1; i >= 0; --i)
        byName.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)).toLower(), i);
    std::vector<int> indexes;
    for (const QString &field : fields) {
        const auto it = byName.constFind(field.toLower());
        if (it == byName.constEnd()) {
            return Error{QStringLiteral("The catalogue %1 cannot be read: table %2 has no field "
                                        "%3. Build the catalogue again with skalvor-catalogue.")
                             .arg(file, table, field)};
        }
        indexes.push_back(*it);
    }
    return indexes;
}

// Every field, so that columnsByName can find them whatever their order and case.
bool selectAll(sqlite3 *db, Statement &q, const QString &table)
{
    const QByteArray sql = "SELECT * FROM " + table.toUtf8();
    return sqlite3_prepare_v2(db, sql.constData(), -1, &q.stmt, nullptr) == SQLITE_OK;
}
} // namespace

Result<std::unique_ptr<CatalogueEngine>> SqliteCatalogue::open(const QString &nativePath)
{
    sqlite3 *db = nullptr;
    // Read as an immutable file (see ImmutableUri.h). A connection is only ever used by the
    // thread that opened it, so it goes without the mutex that every step and column read would
    // otherwise lock.
    const int rc = openImmutable(nativePath, &db);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return Error{QStringLiteral("The catalogue %1 cannot be opened: %2.").arg(nativePath, why)};
    }
    // Reading is one pass over each table: a large page cache would only raise the peak memory.
    sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    return std::unique_ptr<CatalogueEngine>(new SqliteCatalogue(nativePath, db));
}

SqliteCatalogue::~SqliteCatalogue()
{
    sqlite3_close(m_db);
}

Error SqliteCatalogue::failure(const QString &what) const
{
    return Error{QStringLiteral("The catalogue %1 cannot be read (%2): %3. Repair it or build it "
                                "again with skalvor-catalogue.")
                     .arg(m_path, what, QString::fromUtf8(sqlite3_errmsg(m_db)))};
}

qint64 SqliteCatalogue::rowCount(const QString &table) const
{
    Statement q;
    const QByteArray sql = "SELECT count(*) FROM " + table.toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &q.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(q.stmt) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(q.stmt, 0);
}

Result<std::vector<ArtistRow>> SqliteCatalogue::readArtists()
{
    namespace Schema = CatalogueSchema::Artists;
    const QString table = Schema::table;
    Statement q;
    if (!selectAll(m_db, q, table))
        return failure(QStringLiteral("table ") + table);
    auto columns =
        columnsByName(q.stmt, {Schema::artist, Schema::songs, Schema::albums}, m_path, table);
    if (!columns)
        return columns.error();
    // Reserved ahead: grown row by row, the list would be copied a dozen times into fresh memory.
    // The count only sizes the reservation, so a damaged file cannot make it take gigabytes.
    std::vector<ArtistRow> rows;
    rows.reserve(size_t(qMin(rowCount(table), qint64(1) << 20)));
    FieldPlace place{m_path, table, {}, 0};
    // The field's name becomes a QString only for a message: not once a row.
    auto count = [&](int column, QLatin1StringView field) -> Result<qint32> {
        if (const auto plain = plainCount(q.stmt, column))
            return *plain;
        place.field = field;
        return CatalogueConversion::toCount(valueAt(q.stmt, column), place);
    };
    auto text = [&](int column, QLatin1StringView field) -> Result<QString> {
        if (auto plain = plainText(q.stmt, column))
            return std::move(*plain);
        place.field = field;
        return CatalogueConversion::toText(valueAt(q.stmt, column), place);
    };
    const int artistColumn = (*columns)[0], songsColumn = (*columns)[1],
              albumsColumn = (*columns)[2];
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        ++place.row;
        auto songs = count(songsColumn, Schema::songs);
        if (!songs)
            return songs.error();
        auto albums = count(albumsColumn, Schema::albums);
        if (!albums)
            return albums.error();
        auto artist = text(artistColumn, Schema::artist);
        if (!artist)
            return artist.error();
        rows.push_back({std::move(*artist), *songs, *albums});
    }
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("table ") + table);
    return rows;
}

Result<CatalogueTotals> SqliteCatalogue::readTotals()
{
    namespace Schema = CatalogueSchema::Totals;
    const QString table = Schema::table;
    Statement q;
    if (!selectAll(m_db, q, table))
        return failure(QStringLiteral("table ") + table);
    const QLatin1String names[] = {Schema::songs, Schema::albums, Schema::artists};
    auto columns = columnsByName(q.stmt, {names[0], names[1], names[2]}, m_path, table);
    if (!columns)
        return columns.error();
    const int rc = sqlite3_step(q.stmt);
    if (rc == SQLITE_DONE) {
        return Error{QStringLiteral("The catalogue %1 cannot be read: table Total has no row. "
                                    "Build the catalogue again with skalvor-catalogue.")
                         .arg(m_path)};
    }
    if (rc != SQLITE_ROW)
        return failure(QStringLiteral("table ") + table);
    CatalogueTotals totals;
    FieldPlace place{m_path, table, {}, 1};
    QString *targets[] = {&totals.songs, &totals.albums, &totals.artists};
    for (int i = 0; i < 3; ++i) {
        place.field = names[i];
        auto text = CatalogueConversion::toText(valueAt(q.stmt, (*columns)[size_t(i)]), place);
        if (!text)
            return text.error();
        *targets[i] = *text;
    }
    return totals;
}

Result<void> SqliteCatalogue::readFiles(FileNameIndex &into, std::stop_token stop)
{
    namespace Schema = CatalogueSchema::Files;
    const QString table = Schema::table;
    Statement q;
    if (!selectAll(m_db, q, table))
        return failure(QStringLiteral("table ") + table);
    auto columns = columnsByName(q.stmt, {Schema::name, Schema::path}, m_path, table);
    if (!columns)
        return columns.error();
    FieldPlace place{m_path, table, {}, 0};
    auto optionalText = [&](int column, const QString &field) -> std::optional<QString> {
        const CatalogueValue value = valueAt(q.stmt, column);
        if (value.isNull())
            return std::nullopt;
        place.field = field;
        return *CatalogueConversion::toText(value, place);
    };
    // The index stops at the next row; this ends a step that takes long to find one.
    const std::stop_callback interrupt(stop, [db = m_db] { sqlite3_interrupt(db); });
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        ++place.row;
        const int name = (*columns)[0], path = (*columns)[1];
        if (sqlite3_column_type(q.stmt, name) == SQLITE_TEXT &&
            sqlite3_column_type(q.stmt, path) == SQLITE_TEXT) {
            const auto utf8 = [&](int column) {
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, column));
                return QByteArrayView(text, sqlite3_column_bytes(q.stmt, column));
            };
            into.appendUtf8(utf8(name), utf8(path));
            continue;
        }
        into.append(optionalText(name, Schema::name), optionalText(path, Schema::path));
    }
    if (rc == SQLITE_INTERRUPT) {
        return Error{QStringLiteral("Reading %1 was stopped.").arg(m_path), Error::Kind::Cancelled};
    }
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("table ") + table);
    return {};
}
