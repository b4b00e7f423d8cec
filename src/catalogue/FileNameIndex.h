// FileNameIndex: the catalogue's file names (case-folded) and paths in catalogue order, packed
// in two buffers, so that a search is one pass over memory.
#pragma once

#include "catalogue/FileNamePattern.h"
#include "files/Result.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

class FileNameIndex
{
public:
    // One Data row; a NULL name never matches, a NULL path is an error only when its row matches.
    void append(const std::optional<QString> &name, const std::optional<QString> &path);
    qsizetype rowCount() const { return qsizetype(m_nameEnds.size()); }

    // Paths of the matching rows, ordered by their case-folded text, ties in catalogue order.
    Result<QStringList> search(const FileNamePattern &pattern, const QString &catalogueFile) const;

private:
    std::vector<qsizetype> matchingRows(const FileNamePattern &pattern) const;
    QString foldedName(qsizetype row) const;

    QByteArray m_names; // UTF-8 of each folded name, each followed by a zero byte
    std::vector<qsizetype> m_nameEnds;
    QByteArray m_paths; // UTF-8 of each path, back to back
    std::vector<qsizetype> m_pathEnds;
    std::vector<bool> m_nullName;
    std::vector<bool> m_nullPath;
};
