/*
 * Reads a list of artist names record by record through RecordFile, and saves one by encoding
 * every row in memory before the file is replaced. Reading stops at the first damaged record and
 * returns its error, not the rows gathered so far. Saving checks the rows, then the file, then the
 * folder, and only then writes.
 */
#include "exclusion/ExclusionStore.h"

#include "files/RecordFile.h"

#include <QFileInfo>
#include <QSaveFile>

Result<QStringList> ExclusionStore::read(const QString &nativePath)
{
    auto file = RecordFile::open(nativePath);
    if (!file)
        return file.error();
    QStringList rows;
    // atEnd turns true only after a read that failed to find a record, so a file of two records
    // takes three reads.
    while (!(*file)->atEnd()) {
        auto text = (*file)->readText();
        if (!text)
            return text.error();
        // The read that finds no record ends the loop; it is no row.
        if (!(*file)->atEnd())
            rows << *text;
    }
    if (auto closed = (*file)->close(); !closed.ok())
        return closed.error();
    return rows;
}

Result<void> ExclusionStore::save(const QString &nativePath, const QStringList &rows)
{
    QByteArray bytes;
    bytes.reserve(rows.size() * RecordFile::recordSize);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto record = RecordFile::encodeText(rows.at(i));
        if (!record) {
            // Rows are counted from 1 for the reader. The inner message goes in last, since a
            // later arg would also replace a %1 inside it.
            return Error{QStringLiteral("The exclusion list was not saved: row %1 cannot be "
                                        "stored. %2 Remove that row and save again.")
                             .arg(i + 1)
                             .arg(record.error().message)};
        }
        bytes += *record;
    }
    const QFileInfo info(nativePath);
    // A missing file passes, because the save creates it.
    if (info.exists() && !info.isWritable()) {
        return Error{QStringLiteral("The exclusion list was not saved: %1 is read-only. Make it "
                                    "writable and save again.")
                         .arg(nativePath)};
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        return Error{QStringLiteral("The exclusion list was not saved: the folder %1 is missing "
                                    "or read-only.")
                         .arg(info.absolutePath())};
    }
    QSaveFile file(nativePath);
    // The order matters: commit, which does the renaming, runs only once all bytes were accepted.
    // Without it, QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return Error{QStringLiteral("The exclusion list was not saved to %1: %2. The stored list "
                                    "is unchanged.")
                         .arg(nativePath, file.errorString())};
    }
    return {};
}
