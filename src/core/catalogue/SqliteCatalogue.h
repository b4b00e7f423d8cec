// SqliteCatalogue: the catalogue as an SQLite database, opened read-only.
#pragma once

#include "catalogue/CatalogueEngine.h"

struct sqlite3;

class SqliteCatalogue : public CatalogueEngine
{
  public:
    static Result<std::unique_ptr<CatalogueEngine>> open(const QString &nativePath);
    ~SqliteCatalogue() override;

    Result<std::vector<ArtistRow>> readArtists() override;
    Result<CatalogueTotals> readTotals() override;
    Result<void> readFiles(FileNameIndex &into, std::stop_token stop) override;

  private:
    SqliteCatalogue(QString path, sqlite3 *db) : m_path(std::move(path)), m_db(db) {}
    Error failure(const QString &what) const;
    // The rows a table holds, as a size to reserve: 0 when it cannot be counted.
    qint64 rowCount(const QString &table) const;

    QString m_path;
    sqlite3 *m_db;
};
