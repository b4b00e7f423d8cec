// CatalogueSearch: the window's searches on its catalogue file. It keeps the file-name index
// between searches while the file stays the same file, unchanged, and reads it on a library thread
// of its own, ahead of the first search or when a search needs it; a changed file is always read
// afresh. Nothing here waits on the event thread: a reading is stopped, never waited for, when
// the search is replaced or gone, and a search waits for the names on the thread it runs on.
#pragma once

#include "catalogue/FileNameIndex.h"
#include "catalogue/FileNamePattern.h"
#include "files/Result.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class CatalogueSearch
{
  public:
    CatalogueSearch();
    // Stops a reading under way, and waits for nothing.
    ~CatalogueSearch();
    CatalogueSearch(CatalogueSearch &&) noexcept;
    CatalogueSearch &operator=(CatalogueSearch &&) noexcept;

    // Starts reading the file's names on a library thread; a reading already under way is
    // stopped. `locate` gives the file's native path and runs on that thread too, since finding
    // the file may ask a slow file system.
    void prepare(std::function<QString()> locate);
    void prepare(const QString &nativePath);
    // Stops the reading under way, if any, at once; it ends as stopped.
    void stop();
    // Finishes when the reading started last has ended, read, failed or stopped; at once when
    // there is none.
    QFuture<void> prepared() const;

    // The searches of this object, for a library thread: still usable when the object has been
    // replaced or is gone, when they read the names themselves.
    class Searcher
    {
      public:
        // Matching rows ordered by their case-folded paths, ties in catalogue order. Waits for a
        // reading under way. A reading that failed on the file as it still is gives its failure
        // to the searches that waited for it or came first after it, rather than being done
        // again; the search after those reads the file again, as does one on a changed file.
        Result<FileNameHits> find(const QString &nativePath, const FileNamePattern &pattern) const;

      private:
        friend class CatalogueSearch;
        struct State;
        std::shared_ptr<State> m_state;
    };
    Searcher searcher() const;

    // The same search, waiting here: for tools and tests, not for the event thread.
    Result<FileNameHits> find(const QString &nativePath, const FileNamePattern &pattern) const;

  private:
    Searcher m_searcher;
};
