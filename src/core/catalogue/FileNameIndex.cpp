#include "catalogue/FileNameIndex.h"

#include "catalogue/ZeroFreeUtf8.h"

#include <QByteArrayMatcher>
#include <algorithm>
#include <cstring>

FileNameIndex::Chunk &FileNameIndex::chunkForNextRow()
{
    // New chunks instead of one growing buffer: nothing is copied as the index grows.
    if (m_chunks.empty() || m_chunks.back().names.size() >= m_chunkBytes) {
        m_chunks.emplace_back();
        m_chunks.back().names.reserve(m_chunkBytes + 1024);
        m_chunks.back().capitals.reserve((m_chunkBytes + 1024) / 8 + 1);
        m_chunks.back().firstRow = rowCount();
    }
    return m_chunks.back();
}

void FileNameIndex::setFolderOfNewRow(quint32 folder)
{
    if (m_folderRuns.empty() || m_folderRuns.back().folder != folder)
        m_folderRuns.push_back({rowCount() - 1, folder});
}

void FileNameIndex::appendFolder(QByteArrayView folder)
{
    // Catalogues list a folder's files together: a row shares its folder with the one before.
    const quint32 lastStart = m_folderEnds.size() < 2 ? 0 : m_folderEnds[m_folderEnds.size() - 2];
    if (m_folderEnds.empty() || QByteArrayView(m_folders).sliced(lastStart) != folder) {
        m_folders += folder;
        m_folderEnds.push_back(quint32(m_folders.size()));
    }
    setFolderOfNewRow(quint32(m_folderEnds.size() - 1));
}

void FileNameIndex::appendUtf8(QByteArrayView name, QByteArrayView path)
{
    const auto plainAscii = [](QByteArrayView text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return c != '\0' && uchar(c) < 0x80; });
    };
    if (!plainAscii(name) || !plainAscii(path)) {
        append(QString::fromUtf8(name), QString::fromUtf8(path));
        return;
    }
    // ASCII folds to lower case, byte for byte.
    Chunk &chunk = chunkForNextRow();
    const qsizetype start = chunk.names.size();
    chunk.names.resize(start + name.size() + 1);
    chunk.capitals.resize((chunk.names.size() + 7) / 8, '\0');
    char *out = chunk.names.data() + start;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool capital = c >= 'A' && c <= 'Z';
        out[i] = capital ? char(c + ('a' - 'A')) : c;
        if (capital) {
            const qsizetype at = start + i;
            chunk.capitals[at / 8] = char(chunk.capitals[at / 8] | (1 << (at % 8)));
        }
    }
    out[name.size()] = '\0';
    m_nullName.push_back(false);

    const qsizetype cut = path.lastIndexOf('\\');
    if (cut >= 0 && path.sliced(cut + 1) == name) {
        appendFolder(path.first(cut));
        return;
    }
    setFolderOfNewRow(ownPath);
    m_ownPaths.emplace_back(rowCount() - 1, QString::fromUtf8(path));
}

void FileNameIndex::append(const std::optional<QString> &name, const std::optional<QString> &path)
{
    Chunk &chunk = chunkForNextRow();
    const qsizetype start = chunk.names.size();
    const QString folded = name ? name->toCaseFolded() : QString();
    ZeroFreeUtf8::append(folded, chunk.names);
    chunk.names += '\0';
    chunk.capitals.resize((chunk.names.size() + 7) / 8, '\0');
    m_nullName.push_back(!name.has_value());

    // Can the name be spelled again from its folded form and the marks of its capitals?
    bool spellable = name.has_value() && folded.size() == name->size();
    qsizetype offset = start;
    for (qsizetype i = 0; spellable && i < folded.size(); ++i) {
        const QChar f = folded.at(i), o = name->at(i);
        if (f.isSurrogate()) {
            spellable = false;
        } else if (f != o) {
            if (f.toUpper() == o)
                chunk.capitals[offset / 8] = char(chunk.capitals[offset / 8] | (1 << (offset % 8)));
            else
                spellable = false;
        }
        offset += ZeroFreeUtf8::lengthOf(f.unicode());
    }

    if (!path) {
        setFolderOfNewRow(nullPath);
        return;
    }
    const qsizetype cut = path->lastIndexOf(u'\\');
    if (spellable && cut >= 0 && QStringView(*path).mid(cut + 1) == *name) {
        appendFolder(ZeroFreeUtf8::encode(QStringView(*path).left(cut)));
        return;
    }
    setFolderOfNewRow(ownPath);
    m_ownPaths.emplace_back(rowCount() - 1, *path);
}

void FileNameIndex::finish()
{
    // Full chunks waste at most a kilobyte; only the last one is worth a copy.
    if (!m_chunks.empty()) {
        m_chunks.back().names.squeeze();
        m_chunks.back().capitals.squeeze();
    }
    m_folderRuns.shrink_to_fit();
    m_folders.squeeze();
    m_folderEnds.shrink_to_fit();
    m_ownPaths.shrink_to_fit();
}

std::optional<QString> FileNameIndex::pathOf(const Match &match) const
{
    const auto run =
        std::upper_bound(m_folderRuns.begin(), m_folderRuns.end(), match.row,
                         [](qsizetype r, const FolderRun &f) { return r < f.firstRow; }) -
        1;
    const quint32 folder = run->folder;
    if (folder == nullPath)
        return std::nullopt;
    if (folder == ownPath) {
        const auto it =
            std::lower_bound(m_ownPaths.begin(), m_ownPaths.end(), match.row,
                             [](const auto &entry, qsizetype r) { return entry.first < r; });
        return it->second;
    }
    const Chunk &chunk = *match.chunk;
    // Such a name has no surrogates: one stored character per UTF-16 unit, marked at its first
    // byte, and measured in its stored (folded) form.
    QString name =
        ZeroFreeUtf8::decode(chunk.names.constData() + match.start, match.end - match.start);
    qsizetype offset = match.start;
    for (QChar &ch : name) {
        const int stored = ZeroFreeUtf8::lengthOf(ch.unicode());
        if (chunk.capitals[offset / 8] & (1 << (offset % 8)))
            ch = ch.toUpper();
        offset += stored;
    }
    const quint32 folderStart = folder == 0 ? 0 : m_folderEnds[folder - 1];
    return ZeroFreeUtf8::decode(m_folders.constData() + folderStart,
                                qsizetype(m_folderEnds[folder] - folderStart)) +
           u'\\' + name;
}

std::vector<FileNameIndex::Match> FileNameIndex::matchingRows(const FileNamePattern &pattern) const
{
    std::vector<Match> rows;
    // Bytes match where the text matches as long as the pattern has no lone surrogate: stored
    // characters cannot begin inside one another, and a zero byte, which ends every row, is
    // never part of a stored character.
    const bool plain =
        pattern.isPlain() && !pattern.folded().isEmpty() && pattern.folded().isValidUtf16();
    const QByteArrayMatcher matcher(plain ? ZeroFreeUtf8::encode(pattern.folded()) : QByteArray());
    for (const Chunk &chunk : m_chunks) {
        const char *names = chunk.names.constData();
        const qsizetype size = chunk.names.size();
        // Rows are counted by their zero bytes, walking forward with the search.
        qsizetype row = chunk.firstRow;
        qsizetype start = 0;
        auto endOf = [&](qsizetype from) {
            return static_cast<const char *>(std::memchr(names + from, 0, size_t(size - from))) -
                   names;
        };
        if (plain) {
            qsizetype hit = 0;
            while ((hit = matcher.indexIn(chunk.names, hit)) >= 0) {
                qsizetype end = endOf(start);
                while (end < hit) {
                    start = end + 1;
                    ++row;
                    end = endOf(start);
                }
                if (!m_nullName[size_t(row)])
                    rows.push_back({row, &chunk, start, end});
                start = hit = end + 1;
                ++row;
            }
            continue;
        }
        while (start < size) {
            const qsizetype end = endOf(start);
            const QString folded = ZeroFreeUtf8::decode(names + start, end - start);
            if (!m_nullName[size_t(row)] && pattern.matchesFolded(folded))
                rows.push_back({row, &chunk, start, end});
            start = end + 1;
            ++row;
        }
    }
    return rows;
}

Result<QStringList> FileNameIndex::search(const FileNamePattern &pattern,
                                          const QString &catalogueFile) const
{
    QStringList paths;
    for (const Match &match : matchingRows(pattern)) {
        auto path = pathOf(match);
        if (!path) {
            return Error{QStringLiteral("The catalogue %1 cannot be read: in table Data, row %2, "
                                        "the field Path is empty (NULL). Repair the catalogue or "
                                        "build it again with skalvor-catalogue.")
                             .arg(catalogueFile)
                             .arg(match.row + 1)};
        }
        paths << *path;
    }
    // Case-insensitive comparison folds character by character: the order of the folded texts.
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}
