// Reading a built catalogue back for comparison, a library at rest, and a lock file written by hand
// as another build (on this host or another) would have left it. Shared by the tests of the lock,
// of builds at once and of the window's updates.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QSysInfo>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

// Every row of a table as a reader sees it, in the order it sees them.
inline QList<QStringList> catalogueRows(const QString &catalogue, const char *table)
{
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(catalogue).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, QByteArray("SELECT * FROM ") + table, -1, &q, nullptr) ==
            SQLITE_OK) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(q); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, i)));
            rows << row;
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return rows;
}

// Data's rows without their IDs, artist by artist in Artister's order: an update numbers rows
// otherwise than a full build, so only this is the same after both. Empty when an artist's rows
// do not follow each other.
inline QList<QStringList> catalogueFilesByArtist(const QString &catalogue)
{
    QHash<QString, QList<QStringList>> byArtist;
    QStringList seen;
    for (QStringList row : catalogueRows(catalogue, "Data")) {
        const QString artist = row.at(3);
        if (seen.isEmpty() || seen.last() != artist) {
            if (seen.contains(artist))
                return {};
            seen << artist;
        }
        row.removeFirst();
        byArtist[artist] << row;
    }
    QList<QStringList> files;
    for (const QStringList &artist : catalogueRows(catalogue, "Artister"))
        files += byArtist.take(artist.at(1));
    return byArtist.isEmpty() ? files : QList<QStringList>();
}

// "ok", or what SQLite finds wrong with the file.
inline QString catalogueIntegrity(const QString &catalogue)
{
    const QList<QStringList> rows = catalogueRows(catalogue, "pragma_integrity_check");
    QStringList said;
    for (const QStringList &row : rows)
        said << row.join(' ');
    return said.isEmpty() ? QStringLiteral("no answer") : said.join('\n');
}

// Folders changed long ago, as in a library at rest: a build lists again any folder changed in the
// last moments, so without this every folder of a fresh fixture would count as changed.
inline void ageFolders(const QString &root, time_t when = 1'600'000'000)
{
    const timespec past[2] = {{when, 0}, {when, 0}};
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList folders{root};
    while (it.hasNext())
        folders << it.next();
    for (const QString &folder : folders)
        ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), past, 0);
}

// A lock file as QLockFile writes one: process id, program, host, machine id, boot id.
struct HandMadeLock
{
    qint64 processId = 0;
    QString program = QStringLiteral("skalvor-catalogue");
    QString host = QSysInfo::machineHostName();
    QByteArray machineId = QSysInfo::machineUniqueId();
    QByteArray bootId = QSysInfo::bootUniqueId();
    qint64 ageSeconds = 0;

    bool writeTo(const QString &path) const
    {
        QDir().mkpath(path.section('/', 0, -2));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QByteArray::number(processId) + '\n' + program.toUtf8() + '\n' + host.toUtf8() +
                   '\n' + machineId + '\n' + bootId + '\n');
        file.close();
        return setAge(path, ageSeconds);
    }

    static bool setAge(const QString &path, qint64 ageSeconds)
    {
        const time_t when = QDateTime::currentSecsSinceEpoch() - ageSeconds;
        const timespec times[2] = {{when, 0}, {when, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
};

// A process id no process can have: above the kernel's highest.
constexpr qint64 deadProcessId = 2'147'480'000;
