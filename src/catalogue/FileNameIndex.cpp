/*
 * Packs one name and one path per row into two byte buffers, with the end offsets and NULL flags
 * in vectors that grow together, so a row number is valid in all of them. A search first finds the
 * matching rows in the name buffer, then cuts out only those rows' paths and sorts them. Names are
 * folded on the way in, so they are compared with the pattern's folded form.
 */
#include "catalogue/FileNameIndex.h"

#include <QByteArrayMatcher>
#include <algorithm>

void FileNameIndex::append(const std::optional<QString> &name, const std::optional<QString> &path)
{
    if (name)
        m_names += name->toCaseFolded().toUtf8();
    m_names += '\0';
    // A name's end is the index of its zero byte: "ab" and "c" give ends 2 and 4, and the second
    // name starts at 3.
    m_nameEnds.push_back(m_names.size() - 1);
    m_nullName.push_back(!name.has_value());
    if (path)
        m_paths += path->toUtf8();
    m_pathEnds.push_back(m_paths.size());
    m_nullPath.push_back(!path.has_value());
}

QString FileNameIndex::foldedName(qsizetype row) const
{
    const qsizetype start = row == 0 ? 0 : m_nameEnds[size_t(row - 1)] + 1;
    return QString::fromUtf8(m_names.constData() + start, m_nameEnds[size_t(row)] - start);
}

std::vector<qsizetype> FileNameIndex::matchingRows(const FileNamePattern &pattern) const
{
    std::vector<qsizetype> rows;
    // An empty pattern or one holding a zero character could match at or across the separators, so
    // it takes the slower loop.
    if (pattern.isPlain() && !pattern.folded().isEmpty() && !pattern.folded().contains(QChar(0))) {
        // Containment of UTF-8 text is containment of its characters: one pass over the buffer.
        const QByteArrayMatcher matcher(pattern.folded().toUtf8());
        qsizetype from = 0;
        while ((from = matcher.indexIn(m_names, from)) >= 0) {
            // The first end at or after the hit belongs to its row: with ends 2 and 4, a hit at 3
            // is row 1. Going on after that end lists a row once, however often it matches.
            const auto end = std::lower_bound(m_nameEnds.begin(), m_nameEnds.end(), from);
            const qsizetype row = end - m_nameEnds.begin();
            if (!m_nullName[size_t(row)])
                rows.push_back(row);
            from = *end + 1;
        }
        return rows;
    }
    for (qsizetype row = 0; row < rowCount(); ++row) {
        if (!m_nullName[size_t(row)] && pattern.matchesFolded(foldedName(row)))
            rows.push_back(row);
    }
    return rows;
}

Result<QStringList> FileNameIndex::search(const FileNamePattern &pattern,
                                          const QString &catalogueFile) const
{
    const std::vector<qsizetype> rows = matchingRows(pattern);
    std::vector<std::pair<QString, QString>> found; // order key, path
    found.reserve(rows.size());
    for (const qsizetype row : rows) {
        if (m_nullPath[size_t(row)]) {
            return Error{QStringLiteral("The catalogue %1 cannot be read: in table Data, row %2, "
                                        "the field Path is empty (NULL). Repair the catalogue or "
                                        "build it again with skalvor-catalogue.")
                             .arg(catalogueFile)
                             .arg(row + 1)};
        }
        // Paths have no separator, so one starts exactly where the previous one ends.
        const qsizetype start = row == 0 ? 0 : m_pathEnds[size_t(row - 1)];
        const QString path =
            QString::fromUtf8(m_paths.constData() + start, m_pathEnds[size_t(row)] - start);
        found.emplace_back(FileNamePattern::orderKey(path), path);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList paths;
    paths.reserve(qsizetype(found.size()));
    for (auto &entry : found)
        paths << std::move(entry.second);
    return paths;
}
