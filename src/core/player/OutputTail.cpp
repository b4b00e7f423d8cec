#include "player/OutputTail.h"

#include <algorithm>
#include <sys/uio.h>

OutputTail::OutputTail(qsizetype capacity) : m_capacity(std::max<qsizetype>(capacity, 1)) {}

ssize_t OutputTail::readFrom(int fd)
{
    if (m_buffer.empty())
        m_buffer.resize(size_t(m_capacity));
    // Read straight into the ring from the byte after the newest, wrapping round: a read never
    // needs more room than the ring has.
    const qsizetype end = (m_start + m_size) % m_capacity;
    iovec parts[2] = {{m_buffer.data() + end, size_t(m_capacity - end)},
                      {m_buffer.data(), size_t(end)}};
    const ssize_t got = ::readv(fd, parts, end == 0 ? 1 : 2);
    if (got > 0) {
        const qsizetype newEnd = (end + qsizetype(got)) % m_capacity;
        m_size = std::min(m_capacity, m_size + qsizetype(got));
        m_start = (newEnd - m_size + m_capacity) % m_capacity;
    }
    if (m_size == 0) // a stream that ends or waits without a byte holds nothing
        std::vector<char>().swap(m_buffer);
    return got;
}

QByteArray OutputTail::bytes() const
{
    QByteArray out;
    out.reserve(m_size);
    const qsizetype first = std::min(m_size, m_capacity - m_start);
    out.append(m_buffer.data() + m_start, first);
    out.append(m_buffer.data(), m_size - first);
    return out;
}
