// JetCatalogue: the catalogue as an Access (Jet 3 or 4) file, read table by table through the
// separate reader program (JetReaderProcess).
#pragma once

#include "catalogue/CatalogueEngine.h"
#include "catalogue/JetReaderProcess.h"

class JetCatalogue : public CatalogueEngine
{
  public:
    static Result<std::unique_ptr<CatalogueEngine>> open(const QString &nativePath);
    static Result<std::unique_ptr<CatalogueEngine>> open(const QString &nativePath,
                                                         const JetReaderOptions &reader);

    Result<std::vector<ArtistRow>> readArtists() override;
    Result<CatalogueTotals> readTotals() override;
    Result<void> readFiles(FileNameIndex &into, std::stop_token stop) override;

  private:
    JetCatalogue(QString path, JetReaderOptions reader)
        : m_path(std::move(path)), m_reader(std::move(reader))
    {
    }

    QString m_path;
    JetReaderOptions m_reader;
};
