// FolderListing: QDir's listing of the folder, plus the raw names it cannot decode.
#include "library/FolderListing.h"

#include "files/UndecodableNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

QStringList FolderListing::matching(const QString &pattern) const
{
    // The expressions QDir::match makes, made once instead of again for every name.
    std::vector<QRegularExpression> filters;
    // Empty parts are skipped, so "*.mp3;" makes one filter; an empty pattern makes none and
    // therefore matches no file.
    for (const QString &filter : pattern.split(u';', Qt::SkipEmptyParts)) {
        filters.emplace_back(QRegularExpression::wildcardToRegularExpression(filter),
                             QRegularExpression::CaseInsensitiveOption);
    }
    QStringList out;
    for (const QString &name : files) {
        for (const QRegularExpression &filter : filters) {
            if (filter.match(name).hasMatch()) {
                out << name;
                // One match is enough: a name that fits two of the patterns is listed once.
                break;
            }
        }
    }
    return out;
}

Result<FolderListing> FolderListing::read(const QString &nativeFolder)
{
    // Checked first because entryList() returns an empty list for a missing folder too, which
    // would pass for a folder without files.
    if (!QFileInfo(nativeFolder).isDir()) {
        return Error{QStringLiteral("The folder %1 does not exist. The library may have changed "
                                    "since its catalogue was made; rebuild the catalogue.")
                         .arg(nativeFolder),
                     Error::Kind::Missing};
    }
    QDir dir(nativeFolder);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    FolderListing listing;
    listing.files = dir.entryList();
    // No path joined with "\" can address such a name.
    listing.files.removeIf([](const QString &name) { return name.contains(u'\\'); });
    for (const UndecodableName &entry : UndecodableNames::in(nativeFolder)) {
        if (!entry.isFile)
            continue;
        // Different raw names can decode to the same shown text, for instance when they differ
        // only in one bad byte. The set then holds one entry while files gets a row for each.
        listing.undecodable.insert(entry.shown);
        const auto at = std::lower_bound(listing.files.begin(), listing.files.end(), entry.shown,
                                         [](const QString &a, const QString &b) {
                                             return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                                         });
        listing.files.insert(at, entry.shown);
    }
    return listing;
}
