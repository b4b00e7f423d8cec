// FileNameIndex: the catalogue's file names, case-folded and packed in chunks of memory, so that a
// search is one pass over them. A path that is its folder and the file's name is kept as a shared
// folder and two bits saying where the name's capitals were (none, at each word's start, or listed
// apart), so a large catalogue stays small. Text is kept as ZeroFreeUtf8, so a zero byte always
// ends a row, whatever the catalogue's text holds. Rows, and bytes of folders, number fewer than
// 2^32.
// FileNameHits: one search's matching rows, each path spelled only when it is asked for.
#pragma once

#include "catalogue/FileNamePattern.h"
#include "files/Result.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class FileNameIndex;

class FileNameHits
{
  public:
    qsizetype size() const { return qsizetype(m_hits.size()); }
    QString path(qsizetype i) const;
    void remove(qsizetype i);
    QStringList paths() const;

  private:
    friend class FileNameIndex;
    struct Hit
    {
        qsizetype row;
        qint32 chunk;
        quint32 folder;
        qsizetype start;
        qsizetype end;
    };
    std::shared_ptr<const FileNameIndex> m_index;
    std::vector<Hit> m_hits;
};

class FileNameIndex
{
  public:
    // Thrown by append once a stop is asked of the token given to stopWhen: the engines need not
    // know of it.
    struct Stopped
    {
    };
    // Rows are packed into chunks of about this many bytes; tests make them small.
    static constexpr qsizetype defaultChunkBytes = 1 << 20;
    explicit FileNameIndex(qsizetype chunkBytes = defaultChunkBytes) : m_chunkBytes(chunkBytes) {}

    // A NULL name never matches; a NULL path is an error only when its row matches.
    void append(const std::optional<QString> &name, const std::optional<QString> &path);
    // The same for a row whose name and path are UTF-8 text; plain ASCII takes a fast way.
    void appendUtf8(QByteArrayView name, QByteArrayView path);
    void stopWhen(std::stop_token stop) { m_stop = std::move(stop); }
    // Gives back what was only needed while the rows came in, and orders the folders for sorting.
    void finish();

    qsizetype rowCount() const { return m_rowCount; }

    // Paths of the matching rows, ordered by their case-folded text, ties in catalogue order.
    Result<QStringList> search(const FileNamePattern &pattern, const QString &catalogueFile) const;
    // The same rows, kept with the index they point into.
    static Result<FileNameHits> find(std::shared_ptr<const FileNameIndex> index,
                                     const FileNamePattern &pattern, const QString &catalogueFile);

  private:
    friend class FileNameHits;
    using Hit = FileNameHits::Hit;
    struct Chunk
    {
        QByteArray names; // each folded name as ZeroFreeUtf8, followed by a zero byte
        qsizetype firstRow = 0;
    };
    // Where a row's name had capitals. Most names are lower case or capitalise each word, and a
    // mark per byte would cost more than a tenth of the index.
    enum class Capitals : quint8 { None = 0, AtWordStarts = 1, Listed = 2, NoName = 3 };
    // A Listed row's capitals: one bit per byte of its stored name, from at in m_listedBits.
    struct ListedCapitals
    {
        quint32 row;
        quint32 at;
    };
    // Rows from firstRow on have this folder (an index into m_folderEnds), or no path, or a
    // path of their own; a run of a folder's files takes one entry.
    struct FolderRun
    {
        quint32 firstRow;
        quint32 folder;
    };
    static constexpr quint32 nullPath = 0xFFFFFFFF;
    static constexpr quint32 ownPath = 0xFFFFFFFE;

    Chunk &chunkForNextRow();
    void addRow(Capitals capitals, const QByteArray &listedBits = {});
    Capitals capitalsOf(qsizetype row) const
    {
        return Capitals((m_capitals[size_t(row / 4)] >> (row % 4 * 2)) & 3);
    }
    void setFolderOfNewRow(quint32 folder);
    void appendFolder(QByteArrayView folder);
    void checkStop() const
    {
        if (m_stop.stop_requested())
            throw Stopped{};
    }
    std::vector<Hit> matchingRows(const FileNamePattern &pattern) const;
    QString pathOf(const Hit &hit) const;
    void rankFolders();
    bool before(const Hit &a, const Hit &b) const;

    qsizetype m_chunkBytes;
    std::vector<Chunk> m_chunks;
    qsizetype m_rowCount = 0;
    std::vector<quint8> m_capitals; // four rows to a byte
    std::vector<ListedCapitals> m_listed;
    QByteArray m_listedBits;
    std::vector<FolderRun> m_folderRuns;
    QByteArray m_folders; // each folder as ZeroFreeUtf8, back to back; neighbours share one
    std::vector<quint32> m_folderEnds;
    std::vector<std::pair<qsizetype, QString>> m_ownPaths; // paths that are not folder + name
    // Per folder: twice its place among the ASCII folders ordered case-insensitively with a
    // trailing backslash (equal ones share it), plus one when another folder lies inside it;
    // unranked for any other folder.
    std::vector<quint32> m_folderRanks;
    static constexpr quint32 unranked = 0xFFFFFFFF;
    std::stop_token m_stop;
};
