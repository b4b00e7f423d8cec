/*
 * Reads an Access catalogue through libmdb, with one handle that stays open for the engine's
 * lifetime. Opening checks the file and loads its list of tables before an engine exists. Each
 * read then opens its table afresh, binds the wanted fields to buffers, and fetches row by row,
 * turning libmdb's text into typed values. An error carries the table, field and row it came from
 * where a value is at fault.
 */
#include "catalogue/JetCatalogue.h"

#include <QFileInfo>
#include <QLocale>
#include <functional>
#include <mdbtools.h>

// Defined here so that the header needs no libmdb types; JetCatalogue owns it and closes mdb.
struct JetCatalogue::Handle
{
    MdbHandle *mdb = nullptr;
};

namespace {

// One table opened with the wanted fields bound by name.
class BoundTable
{
  public:
    // The table is owned here, so a BoundTable must not be copied. It also has to go before the
    // MdbHandle is closed.
    ~BoundTable()
    {
        if (m_table)
            mdb_free_tabledef(m_table);
    }

    // An empty Status means success. Call this once, before next() or value(); the order of fields
    // sets the index that value() takes.
    Status open(MdbHandle *mdb, const QString &file, const QString &table,
                const QStringList &fields)
    {
        m_mdb = mdb;
        m_file = file;
        m_tableName = table;
        QByteArray name = table.toUtf8();
        m_table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
        if (!m_table || !mdb_read_columns(m_table)) {
            return Error{QStringLiteral("The catalogue %1 cannot be read: it has no table %2. "
                                        "Build the catalogue again with skalvor-catalogue.")
                             .arg(file, table)};
        }
        // Sized in full before binding: libmdb keeps the addresses of each buffer and length, and
        // growing the vector later would move the lengths away from under it.
        m_fields.resize(size_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            Field &field = m_fields[size_t(i)];
            // The search runs through all columns, so of two names that differ only in case the
            // later one is used.
            for (unsigned int c = 0; c < m_table->num_cols; ++c) {
                auto *column = static_cast<MdbColumn *>(g_ptr_array_index(m_table->columns, c));
                if (QString::fromUtf8(column->name).compare(fields.at(i), Qt::CaseInsensitive) ==
                    0) {
                    field.column = column;
                    field.columnIndex = int(c);
                }
            }
            if (!field.column) {
                return Error{QStringLiteral("The catalogue %1 cannot be read: table %2 has no "
                                            "field %3. Build the catalogue again with "
                                            "skalvor-catalogue.")
                                 .arg(file, table, fields.at(i))};
            }
            field.buffer.resize(MDB_BIND_SIZE);
            // libmdb counts bound columns from 1, while columnIndex counts from 0.
            mdb_bind_column(m_table, field.columnIndex + 1, field.buffer.data(), &field.length);
        }
        mdb_rewind_table(m_table);
        return std::nullopt;
    }

    // Overwrites the bound buffers. The row number is 1 after the first fetch and stays put once
    // the rows run out.
    bool next()
    {
        if (!mdb_fetch_row(m_table))
            return false;
        ++m_row;
        return true;
    }

    qint64 row() const { return m_row; }

    // Valid only after next() returned true. libmdb delivers every type as text, so the column's
    // type decides how it is read: "42" in a whole-number column becomes the integer 42, and text
    // that does not parse is handed on as text.
    CatalogueValue value(size_t i)
    {
        Field &field = m_fields[i];
        const QString text = QString::fromUtf8(field.buffer.constData(), field.length);
        switch (field.column->col_type) {
        case MDB_TEXT:
        case MDB_MEMO:
            // Only an empty text needs the second look at the row, so other values are spared its
            // cost.
            if (text.isEmpty() && isNull(field))
                return {CatalogueValue::Null{}};
            return {text};
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT: {
            if (field.length == 0)
                return {CatalogueValue::Null{}};
            bool ok = false;
            const qint64 whole = text.toLongLong(&ok);
            return ok ? CatalogueValue{whole} : CatalogueValue{text};
        }
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC: {
            if (field.length == 0)
                return {CatalogueValue::Null{}};
            bool ok = false;
            // The C locale reads a point as the decimal sign whatever the user's settings: "12.5"
            // gives 12.5.
            const double real = QLocale::c().toDouble(text, &ok);
            return ok ? CatalogueValue{real} : CatalogueValue{text};
        }
        default:
            return field.length == 0 ? CatalogueValue{CatalogueValue::Null{}}
                                     : CatalogueValue{text};
        }
    }

    // The bound UTF-8 text of a text field that is not empty (and so not NULL).
    std::optional<QByteArrayView> nonEmptyText(size_t i) const
    {
        const Field &field = m_fields[i];
        const int type = field.column->col_type;
        // No value here does not mean NULL: the field may be empty or of another type, and value()
        // tells which.
        if ((type != MDB_TEXT && type != MDB_MEMO) || field.length <= 0)
            return std::nullopt;
        // The view points into the bound buffer, so it holds only until the next fetch.
        return QByteArrayView(field.buffer.constData(), field.length);
    }

    FieldPlace place(const QString &field) const { return {m_file, m_tableName, field, m_row}; }

  private:
    // libmdb fills buffer and length at each fetch; column belongs to the table definition and
    // lives as long as it does.
    struct Field
    {
        MdbColumn *column = nullptr;
        int columnIndex = -1;
        QByteArray buffer;
        int length = 0;
    };

    // A bound empty text and a NULL look alike; the row itself tells them apart.
    bool isNull(const Field &field)
    {
        int start = 0;
        size_t size = 0;
        // mdb_fetch_row has already stepped past the row it returned: after a page's first row
        // cur_row is 1 and the row wanted is 0. The row is looked up in the page the handle holds,
        // so nothing else may read through the handle in between.
        if (mdb_find_row(m_mdb, int(m_table->cur_row) - 1, &start, &size) != 0)
            return true;
        std::vector<MdbField> cracked(m_table->num_cols);
        const int count = mdb_crack_row(m_table, start, size, cracked.data());
        for (int i = 0; i < count; ++i) {
            if (cracked[size_t(i)].colnum == field.columnIndex)
                return cracked[size_t(i)].is_null != 0;
        }
        // A row that cannot be found or taken apart counts as NULL too.
        return true;
    }

    MdbHandle *m_mdb = nullptr;
    MdbTableDef *m_table = nullptr;
    QString m_file;
    QString m_tableName;
    std::vector<Field> m_fields;
    qint64 m_row = 0;
};

} // namespace

Result<std::unique_ptr<CatalogueEngine>> JetCatalogue::open(const QString &nativePath)
{
    MdbHandle *mdb = mdb_open(QFile::encodeName(nativePath).constData(), MDB_NOFLAGS);
    if (!mdb) {
        return Error{QStringLiteral("The catalogue %1 is damaged: it cannot be opened as an "
                                    "Access file.")
                         .arg(nativePath)};
    }
    // A file cut short no longer ends on a page boundary; libmdb would read on silently.
    const qint64 size = QFileInfo(nativePath).size();
    // The page size is tested first because the remainder divides by it. With pages of 4096 bytes,
    // a file of 1000000 bytes leaves 576 over and is refused.
    if (mdb->fmt->pg_size <= 0 || size % mdb->fmt->pg_size != 0) {
        mdb_close(mdb);
        return Error{QStringLiteral("The catalogue %1 is damaged: the file is cut short. "
                                    "Restore it from a backup or build it again with "
                                    "skalvor-catalogue.")
                         .arg(nativePath)};
    }
    // Tables are looked up by name in this list, so it must be read before any BoundTable is
    // opened.
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        return Error{QStringLiteral("The catalogue %1 is damaged: its list of tables cannot be "
                                    "read.")
                         .arg(nativePath)};
    }
    // Up to here each failure closes mdb itself; from here the engine's destructor does.
    auto *handle = new Handle{mdb};
    return std::unique_ptr<CatalogueEngine>(new JetCatalogue(nativePath, handle));
}

JetCatalogue::~JetCatalogue()
{
    mdb_close(m_handle->mdb);
    delete m_handle;
}

// The first value that cannot be converted ends the read with its error, and no partial list is
// returned. A table without rows gives an empty list.
Result<std::vector<ArtistRow>> JetCatalogue::readArtists()
{
    BoundTable table;
    if (auto failed = table.open(
            m_handle->mdb, m_path, QStringLiteral("Artister"),
            {QStringLiteral("Artist"), QStringLiteral("melodier"), QStringLiteral("album")}))
        return *failed;
    std::vector<ArtistRow> rows;
    while (table.next()) {
        auto songs =
            CatalogueConversion::toCount(table.value(1), table.place(QStringLiteral("melodier")));
        if (!songs)
            return songs.error();
        auto albums =
            CatalogueConversion::toCount(table.value(2), table.place(QStringLiteral("album")));
        if (!albums)
            return albums.error();
        auto artist =
            CatalogueConversion::toText(table.value(0), table.place(QStringLiteral("Artist")));
        if (!artist)
            return artist.error();
        rows.push_back({*artist, *songs, *albums});
    }
    return rows;
}

Result<CatalogueTotals> JetCatalogue::readTotals()
{
    BoundTable table;
    if (auto failed = table.open(
            m_handle->mdb, m_path, QStringLiteral("Total"),
            {QStringLiteral("Totalt"), QStringLiteral("Album"), QStringLiteral("Artister")}))
        return *failed;
    // Only the first row is used, and unlike in readArtists() a missing row is an error.
    if (!table.next()) {
        return Error{QStringLiteral("The catalogue %1 cannot be read: table Total has no row. "
                                    "Build the catalogue again with skalvor-catalogue.")
                         .arg(m_path)};
    }
    CatalogueTotals totals;
    // Both arrays follow the order of the fields bound above, since one index serves all three.
    QString *targets[] = {&totals.songs, &totals.albums, &totals.artists};
    const char *names[] = {"Totalt", "Album", "Artister"};
    for (size_t i = 0; i < 3; ++i) {
        auto text =
            CatalogueConversion::toText(table.value(i), table.place(QString::fromLatin1(names[i])));
        if (!text)
            return text.error();
        *targets[i] = *text;
    }
    return totals;
}

// Rows are added after those already in the index, in the order libmdb fetches them. If the table
// cannot be opened, the index is left untouched.
Status JetCatalogue::readFiles(FileNameIndex &into)
{
    BoundTable table;
    if (auto failed = table.open(m_handle->mdb, m_path, QStringLiteral("Data"),
                                 {QStringLiteral("filnavn"), QStringLiteral("Path")}))
        return *failed;
    // Keeps NULL apart from an empty text, which comes back as an empty string.
    auto optionalText = [&](size_t i, const QString &field) -> std::optional<QString> {
        const CatalogueValue value = table.value(i);
        if (value.isNull())
            return std::nullopt;
        return *CatalogueConversion::toText(value, table.place(field));
    };
    while (table.next()) {
        // When both fields hold text, their UTF-8 bytes are passed on without a detour through
        // QString; otherwise value() sorts out what is empty and what is NULL.
        const auto name = table.nonEmptyText(0), path = table.nonEmptyText(1);
        if (name && path)
            into.appendUtf8(*name, *path);
        else
            into.append(optionalText(0, QStringLiteral("filnavn")),
                        optionalText(1, QStringLiteral("Path")));
    }
    return std::nullopt;
}
