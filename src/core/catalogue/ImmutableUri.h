// ImmutableUri: how a catalogue is opened for reading. A catalogue is only ever replaced by a
// rename, never changed in place, so it is read as an immutable file: without SQLite's file
// locks, which fail or hang on some NFS and SMB shares and fail while another program holds a
// lock on the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <sqlite3.h>

// The file as an SQLite URI that opens it read-only and immutable; "?", "#" and "%" in a name are
// escaped, and an absolute path gets an empty authority so that "//" cannot start one.
inline QByteArray immutableUri(const QString &path)
{
    const QByteArray escaped = QUrl::toPercentEncoding(path, "/");
    return (path.startsWith(u'/') ? QByteArray("file://") : QByteArray("file:")) + escaped +
           "?immutable=1";
}

// Opens it so, for one thread's use.
inline int openImmutable(const QString &path, sqlite3 **db)
{
    return sqlite3_open_v2(immutableUri(path).constData(), db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}
