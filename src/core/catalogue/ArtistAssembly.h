// ArtistAssembly: the artists' rows as the catalogue holds them, made from a walk's folders as they
// come, one artist at a time, so that a build need not hold the whole library's paths at once.
#pragma once

#include "catalogue/BuiltCatalogue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class ArtistAssembly
{
  public:
    using Artist = CatalogueScannedArtists::Artist;

    // An artist found in earlier, none of whose folders changed, keeps its rows there (its files
    // stay empty); every other artist's files are made. Names that are skipped, and why, are
    // added to warnings. artistDone gets each artist once its last folder has come; false stops.
    ArtistAssembly(const QString &mp3Folder,
                   const QHash<QString, BuiltCatalogue::EarlierArtist> &earlier,
                   BuiltCatalogue::EarlierTracks &tracks, QStringList &warnings,
                   std::function<bool(Artist &&)> artistDone);

    // The next folder in the walk's order (the mp3 folder, then each artist's own and those below
    // it); false once artistDone said stop.
    bool add(const WalkedFolder &folder);
    // After the last folder: the last artist, and the advice on names that are not UTF-8.
    bool finish();

    // One artist's rows, made from all its folders (its own first) out of the walk's order.
    struct Made
    {
        Artist artist;
        QStringList warnings; // names skipped, and why
    };
    // Safe from several threads at once when tracks is null, which takes each folder's tracks as
    // listed: for folders that tracksAtHand. before is the artist as the earlier catalogue holds
    // it, null when it is new or rebuilt whole.
    static Made make(const QString &mp3Folder, const std::vector<WalkedFolder> &folders,
                     const BuiltCatalogue::EarlierArtist *before,
                     BuiltCatalogue::EarlierTracks *tracks);
    static bool tracksAtHand(const std::vector<WalkedFolder> &folders);
    // The next artist's folders in the walk's order, with its rows made ahead by make(); false
    // once artistDone said stop.
    bool add(const std::vector<WalkedFolder> &folders, Made &&made);

  private:
    bool artistComplete();
    bool artistMade(Made &&made);
    void warnAboutUndecodable(const WalkedFolder &folder);

    QString m_mp3Folder;
    const QHash<QString, BuiltCatalogue::EarlierArtist> &m_earlier;
    BuiltCatalogue::EarlierTracks &m_tracks;
    QStringList &m_warnings;
    std::function<bool(Artist &&)> m_artistDone;
    std::vector<WalkedFolder> m_artist; // the artist's folders so far, its own first
    bool m_anyUndecodable = false;
};
