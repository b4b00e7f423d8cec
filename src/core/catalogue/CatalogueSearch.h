// CatalogueSearch: the window's searches on its catalogue file. It keeps the file-name index
// between searches while the file stays the same file, unchanged, and can read it on a thread of
// its own before the first search; a changed file is always read afresh.
#pragma once

#include "catalogue/FileNameIndex.h"
#include "catalogue/FileNamePattern.h"
#include "files/Result.h"

#include <QString>
#include <memory>

class CatalogueSearch
{
  public:
    CatalogueSearch();
    ~CatalogueSearch();
    CatalogueSearch(CatalogueSearch &&) noexcept;
    CatalogueSearch &operator=(CatalogueSearch &&) noexcept;

    // Starts reading the file's names in the background; a reading already under way for
    // another file is stopped.
    void prepare(const QString &nativePath);
    // Whether no reading is under way any more, after waiting at most this long.
    bool waitForPrepared(int milliseconds);

    // Matching rows ordered by their case-folded paths, ties in catalogue order. A search on the
    // file being prepared waits for that reading instead of starting another.
    Result<FileNameHits> find(const QString &nativePath, const FileNamePattern &pattern);

  private:
    struct Kept;
    struct Preparation;
    std::shared_ptr<const Kept> m_kept;
    std::unique_ptr<Preparation> m_preparation;
};
