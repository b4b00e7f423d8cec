// FileNameIndex: the catalogue's file names, case-folded and packed in chunks of memory, so that a
// search is one pass over them. A path that is its folder and the file's name is kept as a shared
// folder and a mark of the name's capitals, so a large catalogue stays small. Text is kept as
// ZeroFreeUtf8, so a zero byte always ends a row, whatever the catalogue's text holds.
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
    // Rows are packed into chunks of about this many bytes; tests make them small.
    static constexpr qsizetype defaultChunkBytes = 1 << 20;
    explicit FileNameIndex(qsizetype chunkBytes = defaultChunkBytes) : m_chunkBytes(chunkBytes) {}

    // A NULL name never matches; a NULL path is an error only when its row matches.
    void append(const std::optional<QString> &name, const std::optional<QString> &path);
    // The same for a row whose name and path are UTF-8 text; plain ASCII takes a fast way.
    void appendUtf8(QByteArrayView name, QByteArrayView path);
    // Gives back what was only needed while the rows came in.
    void finish();

    qsizetype rowCount() const { return qsizetype(m_nullName.size()); }

    // Paths of the matching rows, ordered by their case-folded text, ties in catalogue order.
    Result<QStringList> search(const FileNamePattern &pattern, const QString &catalogueFile) const;

  private:
    struct Chunk
    {
        QByteArray names; // each folded name as ZeroFreeUtf8, followed by a zero byte
        QByteArray
            capitals; // one bit per byte of names: the character starting there was a capital
        qsizetype firstRow = 0;
    };
    // One matching row: where its name lies in its chunk.
    struct Match
    {
        qsizetype row;
        const Chunk *chunk;
        qsizetype start;
        qsizetype end;
    };
    // Rows from firstRow on have this folder (an index into m_folderEnds), or no path, or a
    // path of their own; a run of a folder's files takes one entry.
    struct FolderRun
    {
        qsizetype firstRow;
        quint32 folder;
    };
    static constexpr quint32 nullPath = 0xFFFFFFFF;
    static constexpr quint32 ownPath = 0xFFFFFFFE;

    Chunk &chunkForNextRow();
    void setFolderOfNewRow(quint32 folder);
    void appendFolder(QByteArrayView folder);
    std::vector<Match> matchingRows(const FileNamePattern &pattern) const;
    std::optional<QString> pathOf(const Match &match) const;

    qsizetype m_chunkBytes;
    std::vector<Chunk> m_chunks;
    std::vector<bool> m_nullName;
    std::vector<FolderRun> m_folderRuns;
    QByteArray m_folders; // each folder as ZeroFreeUtf8, back to back; neighbours share one
    std::vector<quint32> m_folderEnds;
    std::vector<std::pair<qsizetype, QString>> m_ownPaths; // paths that are not folder + name
};
