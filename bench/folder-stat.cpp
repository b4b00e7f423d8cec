// skalvor-bench-folder-stat LIBRARY_ROOT: stats every folder the library's catalogue knows, once,
// and nothing more. It starts as skalvor-catalogue does, so that the time of an update with
// nothing changed can be set beside the least that any update must do on the same file system.
#include "catalogue/CatalogueSchema.h"

#include <QCoreApplication>
#include <QTextStream>
#include <sqlite3.h>
#include <sys/stat.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: skalvor-bench-folder-stat LIBRARY_ROOT\n";
        return 2;
    }
    const QByteArray root = args.at(1).toUtf8();
    const QByteArray catalogue = root + "/MP3database/database.mdb";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(catalogue.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        QTextStream(stderr) << "cannot open " << args.at(1) << "/MP3database/database.mdb\n";
        return 1;
    }
    const QByteArray query = "SELECT " + QByteArray(CatalogueSchema::Folders::path.latin1()) +
                             " FROM " + QByteArray(CatalogueSchema::Folders::table.latin1());
    sqlite3_stmt *rows = nullptr;
    if (sqlite3_prepare_v2(db, query.constData(), -1, &rows, nullptr) != SQLITE_OK) {
        QTextStream(stderr) << "no folder table in " << args.at(1) << "\n";
        return 1;
    }
    // Built up in one buffer, as a walk would: the stats are the cost, not the strings.
    QByteArray path = root + "/mp3/";
    const qsizetype prefix = path.size();
    int folders = 0;
    int missing = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        path.truncate(prefix);
        path.append(reinterpret_cast<const char *>(sqlite3_column_text(rows, 0)),
                    sqlite3_column_bytes(rows, 0));
        struct stat status
        {
        };
        if (::stat(path.constData(), &status) != 0)
            ++missing;
        ++folders;
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    QTextStream(stdout) << folders << " folders, " << missing << " missing\n";
    return folders > 0 ? 0 : 1;
}
