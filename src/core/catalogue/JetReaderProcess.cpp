/*
 * Runs the separate reader program as a child process and turns the bytes it prints into calls of
 * each request's onRow. read() starts the process, then alternates between waiting for output and
 * feeding it to a StreamDecoder, which buffers what is incomplete and keeps the state that decides
 * when the loop ends. ReaderEnd lets a stop from another thread kill the child while this thread
 * waits. Once the loop is over, read() makes sure the child has ended, and only then weighs the
 * decoder's state, the time limit and the exit status, in that order. Rows handed on before an
 * error are not taken back, so a caller must treat them as partial.
 */
#include "catalogue/JetReaderProcess.h"

#include "catalogue/JetRowStream.h"
#include "files/CompanionProgram.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString readerName = QStringLiteral("skalvor-jet-reader");

QString damaged(const QString &file, const QString &what)
{
    // Both texts go in through one arg call, so a file name that itself contains "%2" is not
    // filled in a second time.
    return QStringLiteral("The catalogue %1 is damaged: %2. Restore it from a backup or build it "
                          "again with skalvor-catalogue.")
        .arg(file, what);
}

// Walks the reader's output as it arrives; a row is handed on only once all of it is here.
class StreamDecoder
{
  public:
    // Finished and Failed both end the decoding for good: feed() takes no further item once the
    // state has left Reading.
    enum class State { Reading, Finished, Failed };

    StreamDecoder(const QString &file, const std::vector<JetTableRequest> &tables,
                  std::stop_token stop)
        : m_file(file), m_tables(tables), m_stop(std::move(stop))
    {
    }

    State state() const { return m_state; }
    const Error &error() const { return m_error; }
    // The table being read, for messages; empty before the first and after the last.
    QString currentTable() const
    {
        return m_table < m_tables.size() ? m_tables[m_table].table : QString();
    }

    // Takes pieces cut at arbitrary places. What step() could not complete stays at the front of
    // the buffer and is tried again with the next piece.
    void feed(const QByteArray &bytes)
    {
        m_buffer.append(bytes);
        qsizetype pos = 0;
        // A stop ends the handing on between rows, even within what has come already.
        while (m_state == State::Reading && !m_stop.stop_requested() && step(pos)) {
        }
        // Consumed bytes go only after the loop, in one move. Removing them after each row would
        // shift the rest of the buffer every time, and the views in m_fields point into that
        // buffer while a callback runs.
        m_buffer.remove(0, pos);
    }

    void fail(Error error)
    {
        // The first error wins; a later one would only describe its consequences.
        if (m_state != State::Failed) {
            m_state = State::Failed;
            m_error = std::move(error);
        }
    }

  private:
    // Takes one item from pos on; false when it is not all here yet or the stream ended.
    bool step(qsizetype &pos)
    {
        // pos moves only past complete items, so returning false in the middle of one leaves it to
        // be read again from its first byte.
        const qsizetype available = m_buffer.size() - pos;
        const char *at = m_buffer.constData() + pos;
        if (!m_magicSeen) {
            if (available < qsizetype(sizeof JetRowStream::magic))
                return false;
            if (std::memcmp(at, JetRowStream::magic, sizeof JetRowStream::magic) != 0)
                return garbled();
            m_magicSeen = true;
            pos += sizeof JetRowStream::magic;
            return true;
        }
        if (available < 1)
            return false;
        const char tag = at[0];
        // Looked at before the table state, because the reader may report a failure between tables
        // as well as in the middle of one.
        if (tag == JetRowStream::failure)
            return takeFailure(pos);
        if (!m_inTable) {
            // The end counts only after every requested table. With two tables asked for, a 'Z'
            // after the first finds m_table at 1, falls through to the next check and is garbled.
            if (tag == JetRowStream::streamEnd && m_table == m_tables.size()) {
                m_state = State::Finished;
                pos += 1;
                return false;
            }
            if (tag != JetRowStream::tableStart || m_table >= m_tables.size())
                return garbled();
            m_inTable = true;
            // Row numbers start again with each table; takeRow raises the count before passing it
            // on, so the first row is 1.
            m_row = 0;
            pos += 1;
            return true;
        }
        if (tag == JetRowStream::tableEnd) {
            m_inTable = false;
            ++m_table;
            pos += 1;
            return true;
        }
        if (tag != JetRowStream::row)
            return garbled();
        return takeRow(pos);
    }

    bool takeRow(qsizetype &pos)
    {
        // In range without a check: m_inTable is set only while m_table is below the number of
        // tables.
        const JetTableRequest &request = m_tables[m_table];
        const qsizetype fieldCount = request.fields.size();
        m_fields.resize(size_t(fieldCount));
        // Works on a copy of the position until the whole row is here. For two fields, 'R' 'S' 3 0
        // 0 0 'a' 'b' 'c' 'N' is ten bytes; if only nine have come, the second field finds no kind
        // byte and pos still points at 'R'.
        qsizetype at = pos + 1;
        for (qsizetype i = 0; i < fieldCount; ++i) {
            if (at >= m_buffer.size())
                return false;
            const char kind = m_buffer.at(at);
            ++at;
            if (kind == JetRowStream::nullText) {
                // The kind is what tells a NULL from an empty text, which arrives as its own kind
                // with length 0.
                m_fields[size_t(i)] = {kind, {}};
                continue;
            }
            if (kind != JetRowStream::text && kind != JetRowStream::wholeNumber &&
                kind != JetRowStream::realNumber && kind != JetRowStream::other)
                return garbled();
            if (m_buffer.size() - at < 4)
                return false;
            const quint32 length = readU32(at);
            at += 4;
            // A nonsense length would otherwise have the decoder collect up to 4 GiB while it
            // waits for the field to be complete.
            if (length > quint32(1 << 30))
                return garbled();
            if (m_buffer.size() - at < qsizetype(length))
                return false;
            m_fields[size_t(i)] = {kind, QByteArrayView(m_buffer.constData() + at, length)};
            at += length;
        }
        // Moved before the callback runs, so a refused row counts as consumed too.
        pos = at;
        if (auto failed = request.onRow(m_fields, ++m_row); !failed.ok()) {
            fail(failed.error());
            return false;
        }
        return true;
    }

    bool takeFailure(qsizetype &pos)
    {
        // A failure is always six bytes: the tag, one byte of code and four of detail.
        if (m_buffer.size() - pos < 6)
            return false;
        const auto code = JetRowStream::Failure(quint8(m_buffer.at(pos + 1)));
        const quint32 detail = readU32(pos + 2);
        pos += 6;
        const QString table = currentTableOrNext();
        switch (code) {
        case JetRowStream::Failure::NotAccessFile:
            fail({QStringLiteral("The catalogue %1 is damaged: it cannot be opened as an Access "
                                 "file.")
                      .arg(m_file)});
            break;
        case JetRowStream::Failure::NoCatalog:
            fail({QStringLiteral("The catalogue %1 is damaged: its list of tables cannot be "
                                 "read.")
                      .arg(m_file)});
            break;
        case JetRowStream::Failure::NoTable:
            fail({QStringLiteral("The catalogue %1 cannot be read: it has no table %2. Build the "
                                 "catalogue again with skalvor-catalogue.")
                      .arg(m_file, table)});
            break;
        case JetRowStream::Failure::NoField: {
            if (m_tables.empty())
                return garbled();
            // The index is held to the last table, as a failure may also come after the last 'E',
            // when m_table is one past the end.
            const QStringList &fields = m_tables[std::min(m_table, m_tables.size() - 1)].fields;
            // The index comes from the reader's output, so it is checked before it picks a name
            // from the list.
            if (detail >= quint32(fields.size()))
                return garbled();
            fail({QStringLiteral("The catalogue %1 cannot be read: table %2 has no field %3. "
                                 "Build the catalogue again with skalvor-catalogue.")
                      .arg(m_file, table, fields.at(detail))});
            break;
        }
        case JetRowStream::Failure::TooManyRows:
            fail({damaged(m_file, QStringLiteral("table %1 holds more rows than the file has "
                                                 "room for")
                                      .arg(table))});
            break;
        default:
            return garbled();
        }
        return false;
    }

    QString currentTableOrNext() const
    {
        // Between tables m_table already names the next one. With tables A and B, a failure after
        // A's 'E' finds 1 and names B; after B's 'E' it finds 2, held to 1, and names B again.
        return m_tables.empty() ? QString()
                                : m_tables[std::min(m_table, m_tables.size() - 1)].table;
    }

    // The caller must have checked that four bytes are there. Putting them together one by one
    // works on any byte order and alignment: 3 1 0 0 gives 3 + 256 = 259.
    quint32 readU32(qsizetype at) const
    {
        const auto *b = reinterpret_cast<const unsigned char *>(m_buffer.constData() + at);
        return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    }

    bool garbled()
    {
        fail({damaged(
            m_file,
            QStringLiteral("its reader %1 gave output that makes no sense").arg(readerName))});
        return false;
    }

    // The file name and the requests are only referred to, so both must outlive the decoder.
    const QString &m_file;
    const std::vector<JetTableRequest> &m_tables;
    const std::stop_token m_stop;
    QByteArray m_buffer;
    std::vector<JetField> m_fields;
    State m_state = State::Reading;
    Error m_error;
    bool m_magicSeen = false;
    bool m_inTable = false;
    size_t m_table = 0;
    qint64 m_row = 0;
};

// Ends the reader from whichever thread asks for the stop, while the reading thread waits on its
// output. A pidfd names the process itself, so a stop that comes after the reader has ended and
// been reaped cannot reach another process that took its number.
class ReaderEnd
{
  public:
    // Must be made before the child is reaped, while the number still belongs to it.
    explicit ReaderEnd(qint64 pid)
        : m_pid(pid_t(pid)), m_pidfd(int(::syscall(SYS_pidfd_open, m_pid, 0)))
    {
    }
    ~ReaderEnd()
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    // A copy would close the same descriptor a second time.
    ReaderEnd(const ReaderEnd &) = delete;
    ReaderEnd &operator=(const ReaderEnd &) = delete;

    void kill() const
    {
        // The check of m_pid in the fallback matters because QProcess gives 0 for a process that
        // is not running, and a kill of 0 would signal this program's whole process group.
        if (m_pidfd >= 0)
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
        else if (m_pid > 0) // a kernel without pidfds (before 5.3)
            ::kill(m_pid, SIGKILL);
    }

  private:
    pid_t m_pid;
    int m_pidfd;
};

Error stopped(const QString &file)
{
    return Error{QStringLiteral("Reading %1 was stopped.").arg(file), Error::Kind::Cancelled};
}

} // namespace

namespace JetReaderProcess {

JetReaderOptions defaultsFor(const QString &nativePath)
{
    JetReaderOptions options;
    // SKALVOR_JET_READER names another reader, for builds that place their programs elsewhere.
    options.program = CompanionProgram::find(readerName, "SKALVOR_JET_READER");
    // libmdb reads about a megabyte of catalogue in a few milliseconds; a reader still busy
    // far beyond that is looping on a damaged file.
    const qint64 megabytes = QFileInfo(nativePath).size() >> 20;
    // A file of 50 megabytes gets 10 + 50 = 60 seconds, and from 590 megabytes on the limit stays
    // at 600. The sum is made in 64 bits and capped before it is narrowed to int. A file that
    // cannot be found has size 0 and gets the 10 seconds.
    options.timeLimitMs = int(std::min<qint64>(10'000 + megabytes * 1'000, 600'000));
    return options;
}

// Blocks the calling thread, and the rows' callbacks run on that same thread.
Result<void> read(const QString &nativePath, const std::vector<JetTableRequest> &tables,
                  const JetReaderOptions &options, std::stop_token stop)
{
    if (options.program.isEmpty()) {
        return Error{QStringLiteral("The Access catalogue %1 cannot be read: the program %2 that "
                                    "reads it is missing (looked beside %3 and in "
                                    "../libexec/skalvor). Install Skalvor again, or build the "
                                    "catalogue anew with skalvor-catalogue.")
                         .arg(nativePath, readerName, CompanionProgram::runningProgramDir())};
    }
    if (stop.stop_requested())
        return stopped(nativePath);
    // One argument per table, such as "Artist=Id,Name". The stream does not name its tables, so
    // the order of the arguments is all that pairs each one with its request.
    QStringList arguments{nativePath};
    for (const JetTableRequest &table : tables)
        arguments << table.table + QLatin1Char('=') + table.fields.join(QLatin1Char(','));

    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice()); // libmdb's own warnings
    process.setProgram(options.program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(options.timeLimitMs)) {
        return Error{QStringLiteral("The Access catalogue %1 cannot be read: %2 did not start "
                                    "(%3). Install Skalvor again.")
                         .arg(nativePath, options.program, process.errorString())};
    }

    // The stop kills the reader, which ends the wait for its output below at once.
    const ReaderEnd readerEnd(process.processId());
    // A stop that came since the check above runs the callback right here. Declared after
    // readerEnd so that it is destroyed first: its destructor waits for a callback running on
    // another thread, which therefore never uses a closed descriptor.
    const std::stop_callback onStop(stop, [&readerEnd] { readerEnd.kill(); });

    StreamDecoder decoder(nativePath, tables, stop);
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    while (decoder.state() == StreamDecoder::State::Reading && !stop.stop_requested()) {
        // The limit covers the reading as a whole, callbacks included, so a reader that keeps
        // sending small pieces cannot stretch it.
        const qint64 left = options.timeLimitMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (!process.waitForReadyRead(int(left))) {
            if (stop.stop_requested())
                break;
            if (process.state() == QProcess::NotRunning) {
                // The last output may have arrived together with the exit; without this the
                // closing 'Z' could be missed.
                decoder.feed(process.readAllStandardOutput());
                break;
            }
            // Output closed but still running: wait a little, the time check above decides.
            process.waitForFinished(int(std::min<qint64>(left, 100)));
            continue;
        }
        if (stop.stop_requested())
            break; // what came with the stop is not handed on
        decoder.feed(process.readAllStandardOutput());
    }

    // Comes before the decoder's state is looked at, because the stop kills the reader and the
    // result would otherwise pass for a crash on a damaged file.
    if (stop.stop_requested()) {
        process.kill();
        process.waitForFinished(-1);
        return stopped(nativePath);
    }

    if (process.state() != QProcess::NotRunning) {
        // Refused rows and a time-out end the reader; one that said all gets the time left to exit.
        bool exited = false;
        if (decoder.state() == StreamDecoder::State::Finished) {
            // With a limit of 12,000 ms and a 'Z' at 11,500, the reader has 500 ms to exit. Its
            // exit code is still needed, so running out of time here is an error although all rows
            // were handed on.
            const qint64 left = options.timeLimitMs - clock.elapsed();
            exited = left > 0 && process.waitForFinished(int(left));
            timedOut = !exited;
        }
        if (!exited) {
            process.kill();
            process.waitForFinished(-1);
        }
    }

    // This and the time-out are reported before the exit status: in both cases the reader may have
    // been killed above, which would look like a crash of its own.
    if (decoder.state() == StreamDecoder::State::Failed)
        return decoder.error();
    if (timedOut) {
        return Error{QStringLiteral("The catalogue %1 could not be read within %2 seconds; it is "
                                    "probably damaged. Restore it from a backup or build it "
                                    "again with skalvor-catalogue.")
                         .arg(nativePath)
                         .arg(options.timeLimitMs / 1000)};
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        const QString table = decoder.currentTable();
        return Error{damaged(nativePath, table.isEmpty()
                                             ? QStringLiteral("reading it made its reader fail")
                                             : QStringLiteral("reading table %1 made its reader "
                                                              "fail")
                                                   .arg(table))};
    }
    // Reached by a reader that exited normally: either it left out the closing 'Z', or it sent it
    // and still returned a code other than 0.
    if (decoder.state() != StreamDecoder::State::Finished || process.exitCode() != 0) {
        return Error{damaged(nativePath, QStringLiteral("its reader %1 stopped early (exit code "
                                                        "%2)")
                                             .arg(readerName)
                                             .arg(process.exitCode()))};
    }
    return {};
}

} // namespace JetReaderProcess
