// OutputTail: the end of what a command writes to a pipe, in a buffer of a fixed size. However
// much the command writes, and for however long, no more than the capacity is ever held.
#pragma once

#include <QByteArray>
#include <sys/types.h>
#include <vector>

class OutputTail
{
  public:
    static constexpr qsizetype defaultCapacity = 64 * 1024;

    explicit OutputTail(qsizetype capacity = defaultCapacity);

    // One read from fd into the buffer, over its oldest bytes once it is full. Returns what
    // read(2) returned: the bytes read, 0 at the end of the stream, -1 with errno set.
    ssize_t readFrom(int fd);
    // The bytes held, oldest first: the last size() bytes read.
    QByteArray bytes() const;
    qsizetype size() const { return m_size; }
    // Memory held for the bytes: nothing until the first byte, then the capacity, never more.
    qsizetype bytesAllocated() const { return qsizetype(m_buffer.size()); }
    qsizetype capacity() const { return m_capacity; }

  private:
    qsizetype m_capacity;
    std::vector<char> m_buffer; // a ring, made for the first byte
    qsizetype m_start = 0;      // of the oldest byte held
    qsizetype m_size = 0;
};
