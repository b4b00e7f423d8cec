// Writes Data rows as the catalogues hold them, byte for byte: an SQLite catalogue, and the
// stream the Access reader program sends. Shared by the catalogue tests and the search fuzzer.
#pragma once

#include "catalogue/JetRowStream.h"

#include <QByteArray>
#include <QFile>
#include <optional>
#include <sqlite3.h>
#include <vector>

// A Data row's filnavn and Path as stored: UTF-8 bytes (any bytes, NULs too), or NULL.
struct StoredRow
{
    std::optional<QByteArray> name;
    std::optional<QByteArray> path;
};

// An SQLite catalogue whose Data table holds the rows in this order; false if it failed.
inline bool writeSqliteCatalogue(const QString &file, const std::vector<StoredRow> &rows)
{
    QFile::remove(file);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                            "CREATE TABLE Data (ID INTEGER PRIMARY KEY, filnavn TEXT, Path TEXT, "
                            "Artist TEXT);",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Data VALUES (?, ?, ?, 'x')", -1, &insert,
                                  nullptr) == SQLITE_OK;
    const auto bind = [&](int column, const std::optional<QByteArray> &text) {
        return text ? sqlite3_bind_text(insert, column, text->constData(), int(text->size()),
                                        SQLITE_TRANSIENT)
                    : sqlite3_bind_null(insert, column);
    };
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        ok = sqlite3_bind_int64(insert, 1, qint64(i) + 1) == SQLITE_OK &&
             bind(2, rows[i].name) == SQLITE_OK && bind(3, rows[i].path) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// What the Access reader prints for a request of Data's filnavn and Path.
inline QByteArray readerStreamOf(const std::vector<StoredRow> &rows)
{
    QByteArray out(JetRowStream::magic, sizeof JetRowStream::magic);
    out += JetRowStream::tableStart;
    const auto field = [&](const std::optional<QByteArray> &text) {
        if (!text) {
            out += JetRowStream::nullText;
            return;
        }
        out += JetRowStream::text;
        const quint32 size = quint32(text->size());
        for (int shift = 0; shift < 32; shift += 8)
            out += char((size >> shift) & 0xFF);
        out += *text;
    };
    for (const StoredRow &row : rows) {
        out += JetRowStream::row;
        field(row.name);
        field(row.path);
    }
    out += JetRowStream::tableEnd;
    out += JetRowStream::streamEnd;
    return out;
}

// A file that the stand-in reader below prints as that stream, padded to whole pages so that it
// does not count as an Access file cut short.
inline bool writeReaderStreamFile(const QString &file, const std::vector<StoredRow> &rows)
{
    QByteArray bytes = readerStreamOf(rows);
    bytes += QByteArray((4096 - bytes.size() % 4096) % 4096, '\0');
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// A stand-in for the Access reader that prints the file it is given, as if read from it.
inline QString writeStreamPrinter(const QString &folder)
{
    const QString program = folder + QStringLiteral("/print-stream");
    QFile script(program);
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    script.write("#!/bin/sh\nexec cat \"$1\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}
