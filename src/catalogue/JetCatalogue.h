// JetCatalogue: the catalogue as an Access (Jet 3 or 4) file, read table by table with libmdb.
#pragma once

#include "catalogue/CatalogueEngine.h"

class JetCatalogue : public CatalogueEngine
{
  public:
    static Result<std::unique_ptr<CatalogueEngine>> open(const QString &nativePath);
    ~JetCatalogue() override;

    Result<std::vector<ArtistRow>> readArtists() override;
    Result<CatalogueTotals> readTotals() override;
    Status readFiles(FileNameIndex &into) override;

  private:
    struct Handle;
    JetCatalogue(QString path, Handle *handle) : m_path(std::move(path)), m_handle(handle) {}

    QString m_path;
    Handle *m_handle;
};
