/*
 * Walks a folder with opendir and readdir and keeps the entries whose raw bytes fail to decode as
 * UTF-8, in the order readdir gives them. A folder that cannot be opened yields an empty list,
 * just like one without such names. The advice text only puts the folder into a convmv command;
 * nothing here renames a file.
 */
#include "files/UndecodableNames.h"

#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

std::vector<UndecodableName> UndecodableNames::in(const QString &folder)
{
    std::vector<UndecodableName> found;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        // A fresh decoder for each entry, so that one name's error cannot mark the next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString shown = utf8(QByteArrayView(raw, qsizetype(std::strlen(raw))));
        if (!utf8.hasError())
            continue;
        struct stat info;
        // Looked up by raw bytes relative to the open folder, as the decoded name no longer leads
        // to the entry. Flags of 0 follow symbolic links: a link counts as its target, and a
        // dangling one is left out.
        if (::fstatat(::dirfd(dir), raw, &info, 0) != 0)
            continue;
        found.push_back({shown, S_ISREG(info.st_mode), S_ISDIR(info.st_mode)});
    }
    ::closedir(dir);
    return found;
}

QString UndecodableNames::renamingAdvice(const QString &folder)
{
    return QStringLiteral("Rename such files with: convmv -f cp1252 -t utf8 -r --notest \"%1\" "
                          "(from the Debian package convmv), then rebuild the catalogue.")
        .arg(folder);
}
