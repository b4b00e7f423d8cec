// CountTable: each artist row's song and album counts, in artist-list order.
#pragma once

#include <QtGlobal>
#include <vector>

class CountTable
{
  public:
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }
    void append(qint32 songs, qint32 albums) { m_rows.push_back({songs, albums}); }
    void clear() { m_rows.clear(); }
    int rowCount() const { return int(m_rows.size()); }

    // A row past the last artist (or before the first) reads as 0.
    qint32 songs(int row) const { return valid(row) ? m_rows[size_t(row)].songs : 0; }
    qint32 albums(int row) const { return valid(row) ? m_rows[size_t(row)].albums : 0; }

  private:
    struct Counts
    {
        qint32 songs;
        qint32 albums;
    };
    bool valid(int row) const { return row >= 0 && row < rowCount(); }
    std::vector<Counts> m_rows;
};
