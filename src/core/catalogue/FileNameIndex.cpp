#include "catalogue/FileNameIndex.h"

#include "catalogue/ByteSearch.h"
#include "catalogue/ZeroFreeUtf8.h"

#include <algorithm>
#include <cstring>

FileNameIndex::Chunk &FileNameIndex::chunkForNextRow()
{
    // New chunks instead of one growing buffer: nothing is copied as the index grows.
    if (m_chunks.empty() || m_chunks.back().names.size() >= m_chunkBytes) {
        m_chunks.emplace_back();
        m_chunks.back().names.reserve(m_chunkBytes + 1024);
        m_chunks.back().firstRow = rowCount();
    }
    return m_chunks.back();
}

void FileNameIndex::addRow(Capitals capitals, const QByteArray &listedBits)
{
    if (m_rowCount % 4 == 0)
        m_capitals.push_back(0);
    m_capitals.back() = quint8(m_capitals.back() | quint8(capitals) << (m_rowCount % 4 * 2));
    if (capitals == Capitals::Listed) {
        m_listed.push_back({quint32(m_rowCount), quint32(m_listedBits.size())});
        m_listedBits += listedBits;
    }
    ++m_rowCount;
}

void FileNameIndex::setFolderOfNewRow(quint32 folder)
{
    if (m_folderRuns.empty() || m_folderRuns.back().folder != folder)
        m_folderRuns.push_back({quint32(rowCount() - 1), folder});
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

namespace {

void setBit(QByteArray &bits, qsizetype at)
{
    if (bits.size() <= at / 8)
        bits.resize(at / 8 + 1, '\0');
    bits[at / 8] = char(bits[at / 8] | (1 << (at % 8)));
}

} // namespace

void FileNameIndex::appendUtf8(QByteArrayView name, QByteArrayView path)
{
    checkStop();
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
    char *out = chunk.names.data() + start;
    bool anyCapital = false, atWordStarts = true, wordStart = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool capital = c >= 'A' && c <= 'Z';
        const bool letter = capital || (c >= 'a' && c <= 'z');
        out[i] = capital ? char(c + ('a' - 'A')) : c;
        anyCapital |= capital;
        atWordStarts &= capital == (wordStart && letter);
        wordStart = c == ' ';
    }
    out[name.size()] = '\0';
    if (!anyCapital) {
        addRow(Capitals::None);
    } else if (atWordStarts) {
        addRow(Capitals::AtWordStarts);
    } else {
        QByteArray bits((name.size() + 7) / 8, '\0');
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i] >= 'A' && name[i] <= 'Z')
                setBit(bits, i);
        }
        addRow(Capitals::Listed, bits);
    }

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
    checkStop();
    Chunk &chunk = chunkForNextRow();
    const QString folded = name ? name->toCaseFolded() : QString();
    ZeroFreeUtf8::append(folded, chunk.names);
    chunk.names += '\0';

    // Can the name be spelled again from its folded form and where its capitals were?
    bool spellable = name.has_value() && folded.size() == name->size();
    QByteArray bits;
    bool atWordStarts = true;
    qsizetype offset = 0;
    for (qsizetype i = 0; spellable && i < folded.size(); ++i) {
        const QChar f = folded.at(i), o = name->at(i);
        const bool hasCapital = f.toUpper() != f;
        const bool wordStart = i == 0 || folded.at(i - 1) == u' ';
        bool capital = false;
        if (f.isSurrogate()) {
            spellable = false;
        } else if (f != o) {
            capital = f.toUpper() == o;
            spellable = capital;
        }
        if (capital)
            setBit(bits, offset);
        atWordStarts &= capital == (wordStart && hasCapital);
        offset += ZeroFreeUtf8::lengthOf(f.unicode());
    }
    if (!name)
        addRow(Capitals::NoName);
    else if (!spellable || bits.isEmpty())
        addRow(Capitals::None);
    else if (atWordStarts)
        addRow(Capitals::AtWordStarts);
    else
        addRow(Capitals::Listed, bits.leftJustified((offset + 7) / 8, '\0'));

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
    if (!m_chunks.empty())
        m_chunks.back().names.squeeze();
    m_capitals.shrink_to_fit();
    m_listed.shrink_to_fit();
    m_listedBits.squeeze();
    m_folderRuns.shrink_to_fit();
    m_folders.squeeze();
    m_folderEnds.shrink_to_fit();
    m_ownPaths.shrink_to_fit();
    rankFolders();
}

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// A folder as it sorts in front of a name: lowered, then a backslash.
struct FolderKey
{
    QByteArrayView text;
    char at(qsizetype i) const { return i < text.size() ? lowerAscii(text[i]) : '\\'; }
    qsizetype size() const { return text.size() + 1; }
};

// Negative, zero or positive; prefix is set when one key is the start of the other.
int compareKeys(FolderKey a, FolderKey b, bool *prefix = nullptr)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a.at(i) != b.at(i))
            return uchar(a.at(i)) < uchar(b.at(i)) ? -1 : 1;
    }
    if (prefix)
        *prefix = true;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

void FileNameIndex::rankFolders()
{
    // Ranks let most comparisons of two hits end at two numbers; for ASCII, Qt's case-insensitive
    // order is the order of the lowered bytes.
    const auto keyOf = [this](quint32 folder) {
        const quint32 start = folder == 0 ? 0 : m_folderEnds[folder - 1];
        return FolderKey{QByteArrayView(m_folders).sliced(start, m_folderEnds[folder] - start)};
    };
    m_folderRanks.assign(m_folderEnds.size(), unranked);
    std::vector<quint32> order;
    for (quint32 folder = 0; folder < m_folderEnds.size(); ++folder) {
        const QByteArrayView text = keyOf(folder).text;
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
            order.push_back(folder);
    }
    std::sort(order.begin(), order.end(),
              [&](quint32 a, quint32 b) { return compareKeys(keyOf(a), keyOf(b)) < 0; });
    quint32 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && compareKeys(keyOf(order[i - 1]), keyOf(order[i])) != 0)
            ++rank;
        m_folderRanks[order[i]] = rank * 2;
    }
    // Folders inside a folder sort right after it.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        bool prefix = false;
        if (compareKeys(keyOf(order[i]), keyOf(order[i + 1]), &prefix) == 0 || !prefix)
            continue;
        const quint32 held = m_folderRanks[order[i]];
        for (size_t k = i + 1; k-- > 0 && (m_folderRanks[order[k]] | 1) == (held | 1);)
            m_folderRanks[order[k]] |= 1;
    }
    m_folderRanks.shrink_to_fit();
}

QString FileNameIndex::pathOf(const Hit &hit) const
{
    if (hit.folder == ownPath) {
        const auto it =
            std::lower_bound(m_ownPaths.begin(), m_ownPaths.end(), hit.row,
                             [](const auto &entry, qsizetype r) { return entry.first < r; });
        return it->second;
    }
    const Chunk &chunk = m_chunks[size_t(hit.chunk)];
    // Such a name has no surrogates: one stored character per UTF-16 unit, marked at its first
    // byte, and measured in its stored (folded) form.
    QString name = ZeroFreeUtf8::decode(chunk.names.constData() + hit.start, hit.end - hit.start);
    const Capitals capitals = capitalsOf(hit.row);
    const char *listed = nullptr;
    if (capitals == Capitals::Listed) {
        const auto it = std::lower_bound(
            m_listed.begin(), m_listed.end(), hit.row,
            [](const ListedCapitals &entry, qsizetype row) { return qsizetype(entry.row) < row; });
        listed = m_listedBits.constData() + it->at;
    }
    qsizetype offset = 0;
    bool wordStart = true;
    for (QChar &ch : name) {
        const int stored = ZeroFreeUtf8::lengthOf(ch.unicode());
        const bool capital = capitals == Capitals::AtWordStarts ? wordStart
                             : listed ? (listed[offset / 8] & (1 << (offset % 8))) != 0
                                      : false;
        wordStart = ch == u' ';
        if (capital)
            ch = ch.toUpper();
        offset += stored;
    }
    const quint32 folderStart = hit.folder == 0 ? 0 : m_folderEnds[hit.folder - 1];
    return ZeroFreeUtf8::decode(m_folders.constData() + folderStart,
                                qsizetype(m_folderEnds[hit.folder] - folderStart)) +
           u'\\' + name;
}

bool FileNameIndex::before(const Hit &a, const Hit &b) const
{
    const bool ranked = a.folder < m_folderRanks.size() && b.folder < m_folderRanks.size() &&
                        m_folderRanks[a.folder] != unranked && m_folderRanks[b.folder] != unranked;
    if (ranked) {
        const quint32 ra = m_folderRanks[a.folder], rb = m_folderRanks[b.folder];
        if (ra >> 1 != rb >> 1) {
            // Only a folder that holds others can sort either way against one of them.
            if (!(std::min(ra, rb) & 1))
                return ra < rb;
        } else {
            // Folded names: a difference between two ASCII bytes decides as Qt would; anything
            // else is left to the texts.
            const char *na = m_chunks[size_t(a.chunk)].names.constData() + a.start;
            const char *nb = m_chunks[size_t(b.chunk)].names.constData() + b.start;
            for (;; ++na, ++nb) {
                if (*na != *nb) {
                    if (uchar(*na) < 0x80 && uchar(*nb) < 0x80)
                        return uchar(*na) < uchar(*nb);
                    break;
                }
                if (*na == '\0')
                    return a.row < b.row;
            }
        }
    }
    // Case-insensitive comparison folds character by character: the order of the folded texts.
    const int order = QString::compare(pathOf(a), pathOf(b), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.row < b.row;
}

std::vector<FileNameIndex::Hit> FileNameIndex::matchingRows(const FileNamePattern &pattern) const
{
    std::vector<Hit> rows;
    // Bytes match where the text matches as long as the pattern has no lone surrogate: stored
    // characters cannot begin inside one another, and a zero byte, which ends every row, is
    // never part of a stored character.
    const bool plain =
        pattern.isPlain() && !pattern.folded().isEmpty() && pattern.folded().isValidUtf16();
    const QByteArray needle = plain ? ZeroFreeUtf8::encode(pattern.folded()) : QByteArray();
    // Hits come in row order, so their folders are found walking forward too.
    size_t run = 0;
    const auto add = [&](qsizetype row, qint32 chunk, qsizetype start, qsizetype end) {
        if (capitalsOf(row) == Capitals::NoName)
            return;
        while (run + 1 < m_folderRuns.size() && qsizetype(m_folderRuns[run + 1].firstRow) <= row)
            ++run;
        rows.push_back({row, chunk, m_folderRuns[run].folder, start, end});
    };
    for (qint32 c = 0; c < qint32(m_chunks.size()); ++c) {
        const Chunk &chunk = m_chunks[size_t(c)];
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
            // The byte search and a count of zero bytes run through the names many bytes at a
            // time; rows are only walked one by one where a hit lies.
            while (start < size) {
                const char *found = ByteSearch::find(names + start, size_t(size - start),
                                                     needle.constData(), size_t(needle.size()));
                if (!found)
                    break;
                const qsizetype hit = found - names;
                const void *lastZero = ::memrchr(names + start, 0, size_t(hit - start));
                const qsizetype hitRow =
                    lastZero ? static_cast<const char *>(lastZero) - names + 1 : start;
                row += std::count(names + start, names + hitRow, '\0');
                const qsizetype end = endOf(hit);
                add(row, c, hitRow, end);
                start = end + 1;
                ++row;
            }
            continue;
        }
        while (start < size) {
            const qsizetype end = endOf(start);
            const QString folded = ZeroFreeUtf8::decode(names + start, end - start);
            if (pattern.matchesFolded(folded))
                add(row, c, start, end);
            start = end + 1;
            ++row;
        }
    }
    return rows;
}

Result<FileNameHits> FileNameIndex::find(std::shared_ptr<const FileNameIndex> index,
                                         const FileNamePattern &pattern,
                                         const QString &catalogueFile)
{
    FileNameHits found;
    found.m_hits = index->matchingRows(pattern);
    for (const Hit &hit : found.m_hits) {
        if (hit.folder == nullPath) {
            return Error{QStringLiteral("The catalogue %1 cannot be read: in table Data, row %2, "
                                        "the field Path is empty (NULL). Repair the catalogue or "
                                        "build it again with skalvor-catalogue.")
                             .arg(catalogueFile)
                             .arg(hit.row + 1)};
        }
    }
    std::sort(found.m_hits.begin(), found.m_hits.end(),
              [&](const Hit &a, const Hit &b) { return index->before(a, b); });
    found.m_hits.shrink_to_fit();
    found.m_index = std::move(index);
    return found;
}

Result<QStringList> FileNameIndex::search(const FileNamePattern &pattern,
                                          const QString &catalogueFile) const
{
    // Borrowed for this call only: the hits do not outlive it.
    auto found = find(std::shared_ptr<const FileNameIndex>(std::shared_ptr<void>(), this), pattern,
                      catalogueFile);
    if (!found)
        return found.error();
    return found->paths();
}

QString FileNameHits::path(qsizetype i) const
{
    return m_index->pathOf(m_hits[size_t(i)]);
}

void FileNameHits::remove(qsizetype i)
{
    m_hits.erase(m_hits.begin() + i);
}

QStringList FileNameHits::paths() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << path(i);
    return out;
}
