/*
 * Reads and writes fixed-size records at a position that only moves forward. Both readers go
 * through nextRecord, which shares the counter m_nextRecord with writeText, so each call continues
 * where the last one stopped. Text passes through CodePage in both directions, and encodeText
 * builds a record without needing an open file. After writing, call close to learn whether the
 * last bytes could be flushed.
 */
#include "files/RecordFile.h"

#include "files/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

RecordFile::RecordFile(QString path) : m_path(std::move(path)) {}

// Defined here because the header only declares QFile, and unique_ptr needs the complete type to
// delete it.
RecordFile::~RecordFile() = default;

Result<std::unique_ptr<RecordFile>> RecordFile::open(const QString &nativePath)
{
    // The constructor is private, which make_unique cannot reach.
    std::unique_ptr<RecordFile> file(new RecordFile(nativePath));
    const QFileInfo info(nativePath);
    if (!info.dir().exists()) {
        return Error{QStringLiteral("Cannot open %1: the folder %2 does not exist. "
                                    "Check the library root in ini.dta (record 1).")
                         .arg(nativePath, QDir::toNativeSeparators(info.absolutePath()))};
    }
    if (info.isDir())
        return Error{QStringLiteral("Cannot open %1: it is a folder, not a file.").arg(nativePath)};

    auto qfile = std::make_unique<QFile>(nativePath);
    if (qfile->open(QIODevice::ReadWrite)) {
        file->m_file = std::move(qfile);
        return file;
    }
    if (info.exists()) {
        // Reading needs no write access.
        if (qfile->open(QIODevice::ReadOnly)) {
            file->m_file = std::move(qfile);
            return file;
        }
        return Error{QStringLiteral("Cannot open %1 for reading: %2. Check the file's permissions.")
                         .arg(nativePath, qfile->errorString())};
    }
    // Missing and cannot be created (read-only folder): it reads as an empty file.
    return file;
}

// recordNumber counts from 1, unlike m_nextRecord.
Error RecordFile::recordError(qint64 recordNumber, const QString &what) const
{
    return Error{QStringLiteral("The record file %1 is damaged: record %2 %3.")
                     .arg(m_path)
                     .arg(recordNumber)
                     .arg(what)};
}

std::optional<QByteArray> RecordFile::nextRecord()
{
    // The third record has m_nextRecord 2 and starts at byte 300. The counter advances even if the
    // read then finds nothing.
    const qint64 position = m_nextRecord * recordSize;
    ++m_nextRecord;
    QByteArray record;
    if (m_file && m_file->seek(position))
        record = m_file->read(recordSize);
    // A shorter piece at the end counts as the end, not as damage: a file of 320 bytes gives two
    // records and then stops.
    if (record.size() != recordSize) {
        m_atEnd = true;
        return std::nullopt;
    }
    return record;
}

// An empty text means either an empty record or the end of the file; atEnd tells the caller which.
Result<QString> RecordFile::readText()
{
    // Taken before nextRecord moves the counter, so that an error names the record just read.
    const qint64 number = m_nextRecord + 1;
    const auto record = nextRecord();
    if (!record)
        return QString();
    const auto *bytes = reinterpret_cast<const uchar *>(record->constData());
    // The low byte comes first: 04 00 is a length of 4, while F4 01 is 500 and is refused.
    const int length = qFromLittleEndian<quint16>(bytes);
    if (length > maxTextLength) {
        return recordError(number, QStringLiteral("has a text length of %1 bytes, more than the "
                                                  "%2 a record holds")
                                       .arg(length)
                                       .arg(maxTextLength));
    }
    // Only the counted bytes are taken; whatever follows them in the record is ignored.
    return CodePage::fromAnsi(record->mid(2, length));
}

// Bytes 0 and 1 hold the type, 2 and 3 the length, and the text starts at 4, which leaves 146 of
// the 150 bytes. Type 0 gives an empty text without a look at the length.
Result<QString> RecordFile::readTagged()
{
    const qint64 number = m_nextRecord + 1;
    const auto record = nextRecord();
    if (!record)
        return QString();
    const auto *bytes = reinterpret_cast<const uchar *>(record->constData());
    const int typeCode = qFromLittleEndian<quint16>(bytes);
    if (typeCode == 0)
        return QString();
    if (typeCode != 8) {
        return recordError(number, QStringLiteral("has the type code %1, where a text (8) or "
                                                  "nothing (0) is expected")
                                       .arg(typeCode));
    }
    const int length = qFromLittleEndian<quint16>(bytes + 2);
    if (length > maxTaggedLength) {
        return recordError(number, QStringLiteral("has a text length of %1 bytes, more than the "
                                                  "%2 a record holds")
                                       .arg(length)
                                       .arg(maxTaggedLength));
    }
    return CodePage::fromAnsi(record->mid(4, length));
}

Result<QByteArray> RecordFile::encodeText(const QString &text)
{
    auto bytes = CodePage::toAnsi(text);
    if (!bytes)
        return bytes.error();
    // Measured after encoding, since the limit is in stored bytes.
    if (bytes->size() > maxTextLength) {
        return Error{QStringLiteral("\"%1\" is %2 bytes long, more than the %3 a record holds.")
                         .arg(text)
                         .arg(bytes->size())
                         .arg(maxTextLength)};
    }
    // Starting from zeros supplies the filler behind the text.
    QByteArray record(recordSize, '\0');
    qToLittleEndian<quint16>(quint16(bytes->size()), reinterpret_cast<uchar *>(record.data()));
    std::copy(bytes->cbegin(), bytes->cend(), record.begin() + 2);
    return record;
}

Result<void> RecordFile::writeText(const QString &text)
{
    const qint64 number = m_nextRecord + 1;
    // Encoding comes first, so a text that cannot be stored leaves the file untouched.
    auto record = encodeText(text);
    if (!record) {
        return Error{QStringLiteral("Cannot write record %1 of %2: %3")
                         .arg(number)
                         .arg(m_path, record.error().message)};
    }
    if (!m_file || !m_file->isWritable()) {
        return Error{
            QStringLiteral("Cannot write %1: the file or its folder is read-only.").arg(m_path)};
    }
    if (!m_file->seek(m_nextRecord * recordSize) || m_file->write(*record) != recordSize) {
        return Error{QStringLiteral("Cannot write record %1 of %2: %3")
                         .arg(number)
                         .arg(m_path, m_file->errorString())};
    }
    // Moves only after a complete write, so after a failure the next call aims at the same record.
    ++m_nextRecord;
    return {};
}

// A second call, or a call on a file that was never opened, finds m_file null and succeeds.
Result<void> RecordFile::close()
{
    if (!m_file)
        return {};
    // A file opened for reading only has nothing to flush.
    const bool flushed = !m_file->isWritable() || m_file->flush();
    // Fetched now, before closing and resetting do away with the object that holds it.
    const QString why = m_file->errorString();
    m_file->close();
    m_file.reset();
    if (!flushed)
        return Error{QStringLiteral("Cannot finish writing %1: %2").arg(m_path, why)};
    return {};
}
