// JetReaderProcess: reads tables of an Access catalogue through the skalvor-jet-reader program,
// so that a damaged file that crashes or hangs libmdb becomes a "damaged" message instead.
#pragma once

#include "files/Result.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <stop_token>
#include <vector>

// One field of a row as the reader sent it: the field's kind (see JetRowStream) and its UTF-8
// text, which lives until the callback returns.
struct JetField
{
    char kind = 0;
    QByteArrayView text;
};

struct JetTableRequest
{
    QString table;
    QStringList fields;
    // Called for each row, numbered from 1; an error stops the reading.
    std::function<Result<void>(const std::vector<JetField> &, qint64 row)> onRow;
};

struct JetReaderOptions
{
    QString program; // empty: not found
    int timeLimitMs = 0;
};

namespace JetReaderProcess {

// The installed reader and a time limit that grows with the file.
JetReaderOptions defaultsFor(const QString &nativePath);

// Reads the tables in order; any failure of the reader is an error naming the file. A stop asked
// of the token, from any thread, ends the reader at once: no row is handed on after it, and the
// reading ends as a Cancelled error without waiting for the reader's next output.
Result<void> read(const QString &nativePath, const std::vector<JetTableRequest> &tables,
                  const JetReaderOptions &options, std::stop_token stop = {});

} // namespace JetReaderProcess
