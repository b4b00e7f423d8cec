// RecordFile: a file of 150-byte records read and written strictly in sequence (ini.dta,
// exclude.dta).
#pragma once

#include "files/Result.h"

#include <QString>
#include <memory>

class QFile;

class RecordFile
{
  public:
    static constexpr int recordSize = 150;
    static constexpr int maxTextLength = 148;   // text record: 2-byte length, then the text
    static constexpr int maxTaggedLength = 146; // tagged record: type code, length, then the text

    // Opens for reading and writing, creating a missing file and never truncating. When the file
    // or its folder is read-only it opens for reading only; a missing file that cannot be created
    // then reads as empty. Fails when the folder does not exist.
    static Result<std::unique_ptr<RecordFile>> open(const QString &nativePath);

    // The 150 bytes of a text record: length, text in Windows-1252, zero filler. Fails for a text
    // over 148 bytes or with a character the code page lacks.
    static Result<QByteArray> encodeText(const QString &text);

    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    Result<QString> readText();
    Result<QString> readTagged();
    Result<void> writeText(const QString &text);

    // True only after a read that found no complete record.
    bool atEnd() const { return m_atEnd; }

    Result<void> close();

  private:
    explicit RecordFile(QString path);

    // The next whole record, or nothing (and the end indicator set) when none is left.
    std::optional<QByteArray> nextRecord();
    Error recordError(qint64 recordNumber, const QString &what) const;

    QString m_path;
    std::unique_ptr<QFile> m_file; // null when a missing file could not be created: reads as empty
    qint64 m_nextRecord = 0;       // counted from 0
    bool m_atEnd = false;
};
