// skalvor-jet-reader FILE TABLE=FIELD,FIELD... [TABLE=...]: writes the named fields of every row
// of the named tables of an Access (Jet 3 or 4) file to standard output as a JetRowStream.
// It is the only program that lets libmdb near a catalogue, so that a damaged file that makes
// libmdb crash or loop takes down this process and not the window.
#include "catalogue/JetRowStream.h"

#include <cstdio>
#include <cstring>
#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Writes the parts of the stream to stdout, all through the one stdio buffer set up here.
class StreamWriter
{
  public:
    // setvbuf() has to come before any output on the stream, so main() creates the writer before
    // it writes the magic.
    StreamWriter() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20); }

    void byte(char b) { std::fputc(b, stdout); }

    // Low byte first whatever the host's byte order: 258 (0x102) goes out as 02 01 00 00.
    void u32(uint32_t v)
    {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(bytes, 1, 4, stdout);
    }

    // Kind, length, then that many bytes with no terminator, so the reader has to go by the
    // length.
    void value(char kind, const char *data, int length)
    {
        byte(kind);
        u32(uint32_t(length));
        std::fwrite(data, 1, size_t(length), stdout);
    }

    // Ends the stream with a failure record behind whatever was already written, and the process
    // with status 3. _Exit() does not flush stdio, hence the fflush() before it.
    [[noreturn]] void fail(JetRowStream::Failure code, uint32_t detail = 0)
    {
        byte(JetRowStream::failure);
        byte(char(code));
        u32(detail);
        std::fflush(stdout);
        std::_Exit(3);
    }
};

struct TableRequest
{
    std::string table;
    std::vector<std::string> fields;
};

// "Songs=Title,Year" gives the table "Songs" and the fields "Title" and "Year". A missing "=", an
// empty table name or an empty field name is refused; request may then be partly filled.
bool parseRequest(const char *argument, TableRequest &request)
{
    const char *equals = std::strchr(argument, '=');
    if (!equals || equals == argument)
        return false;
    request.table.assign(argument, equals);
    std::string rest(equals + 1);
    size_t start = 0;
    // "<=" and not "<": after the comma of "A=B," start equals rest.size(), and one more pass is
    // needed to find the empty name and refuse it.
    while (start <= rest.size()) {
        const size_t comma = rest.find(',', start);
        const size_t end = comma == std::string::npos ? rest.size() : comma;
        if (end == start)
            return false;
        request.fields.push_back(rest.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !request.fields.empty();
}

// One requested column and the place libmdb puts its value. libmdb keeps the addresses of buffer
// and length once they are bound and writes there at each fetch, so neither may move while rows
// are read.
struct BoundField
{
    MdbColumn *column = nullptr;
    int columnIndex = -1;
    std::vector<char> buffer = std::vector<char>(MDB_BIND_SIZE);
    int length = 0;
};

// A bound empty text and a NULL look alike; the row itself tells them apart.
bool isNull(MdbHandle *mdb, MdbTableDef *table, int columnIndex)
{
    int start = 0;
    size_t size = 0;
    // mdb_fetch_row() has already moved cur_row past the row it read, so the current row is the
    // one before.
    if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0)
        return true;
    std::vector<MdbField> cracked(table->num_cols);
    const int count = mdb_crack_row(table, start, size, cracked.data());
    for (int i = 0; i < count; ++i) {
        if (cracked[size_t(i)].colnum == columnIndex)
            return cracked[size_t(i)].is_null != 0;
    }
    return true;
}

// Tells the reader how to take the bytes, since libmdb binds numbers as printed text too. A type
// not listed here, a date for one, goes out as other.
char kindOf(int columnType)
{
    switch (columnType) {
    case MDB_TEXT:
    case MDB_MEMO:
        return JetRowStream::text;
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return JetRowStream::wholeNumber;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return JetRowStream::realNumber;
    default:
        return JetRowStream::other;
    }
}

void writeTable(MdbHandle *mdb, const TableRequest &request, long long maxRows, StreamWriter &out)
{
    std::vector<char> name(request.table.begin(), request.table.end());
    name.push_back('\0');
    MdbTableDef *table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!table || !mdb_read_columns(table))
        out.fail(JetRowStream::Failure::NoTable);

    std::vector<BoundField> fields(request.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        for (unsigned int c = 0; c < table->num_cols; ++c) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
            if (strcasecmp(column->name, request.fields[i].c_str()) == 0) {
                fields[i].column = column;
                fields[i].columnIndex = int(c);
            }
        }
        // The detail is the field's position in the request, from 0: with "Title,Year" and no Year
        // column it is 1.
        if (!fields[i].column)
            out.fail(JetRowStream::Failure::NoField, uint32_t(i));
        mdb_bind_column(table, fields[i].columnIndex + 1, fields[i].buffer.data(),
                        &fields[i].length);
    }
    mdb_rewind_table(table);

    out.byte(JetRowStream::tableStart);
    long long rows = 0;
    while (mdb_fetch_row(table)) {
        // Stops a damaged file whose rows never end. The count is per table: a file of 1,000,000
        // bytes allows each table 500,000 rows.
        if (++rows > maxRows)
            out.fail(JetRowStream::Failure::TooManyRows);
        out.byte(JetRowStream::row);
        for (BoundField &field : fields) {
            const char kind = kindOf(field.column->col_type);
            const int length = field.length < 0 ? 0 : field.length;
            // The row is cracked again only for an empty text, where the bound length alone cannot
            // show a NULL; an empty number is written with length 0.
            if (kind == JetRowStream::text && length == 0 && isNull(mdb, table, field.columnIndex))
                out.byte(JetRowStream::nullText);
            else
                out.value(kind, field.buffer.data(), length);
        }
    }
    out.byte(JetRowStream::tableEnd);
    mdb_free_tabledef(table);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: skalvor-jet-reader FILE TABLE=FIELD[,FIELD...] ...\n"
                             "Writes the fields of an Access catalogue's tables for Skalvor.\n");
        return 2;
    }
    std::vector<TableRequest> requests(size_t(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!parseRequest(argv[i], requests[size_t(i - 2)])) {
            std::fprintf(stderr, "skalvor-jet-reader: %s is not TABLE=FIELD[,FIELD...]\n", argv[i]);
            return 2;
        }
    }

    StreamWriter out;
    std::fwrite(JetRowStream::magic, 1, sizeof JetRowStream::magic, stdout);

    struct stat info;
    if (stat(argv[1], &info) != 0)
        out.fail(JetRowStream::Failure::NotAccessFile);
    // Every row takes at least its two-byte place in a page's row table.
    const long long maxRows = static_cast<long long>(info.st_size / 2);

    MdbHandle *mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb)
        out.fail(JetRowStream::Failure::NotAccessFile);
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        out.fail(JetRowStream::Failure::NoCatalog);
    for (const TableRequest &request : requests)
        writeTable(mdb, request, maxRows, out);
    mdb_close(mdb);

    // Reached only when all tables have been written, so a stream without this byte is not
    // complete.
    out.byte(JetRowStream::streamEnd);
    return std::fflush(stdout) == 0 ? 0 : 4;
}
