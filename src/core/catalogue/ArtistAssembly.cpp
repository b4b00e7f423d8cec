// ArtistAssembly: files in Path order within each artist, and every folder below an artist's own
// that holds tracks counted as an album; names the catalogue cannot address are skipped with a
// warning.
#include "catalogue/ArtistAssembly.h"

#include "files/UndecodableNames.h"

#include <algorithm>

namespace {

// The catalogue's order on UTF-8 paths: plain ASCII ones (nearly all) as bytes, case-insensitive
// and ties by case, which is the order LibraryWalker::comesBefore gives their text.
bool comesBefore(const QByteArray &a, const QByteArray &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char *x = a.constData(), *y = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const unsigned char p = static_cast<unsigned char>(x[i]);
        const unsigned char q = static_cast<unsigned char>(y[i]);
        if (p >= 0x80 || q >= 0x80)
            return LibraryWalker::comesBefore(QString::fromUtf8(a), QString::fromUtf8(b));
        if (p == q)
            continue;
        const int lp = p >= 'A' && p <= 'Z' ? p + 32 : p;
        const int lq = q >= 'A' && q <= 'Z' ? q + 32 : q;
        if (lp != lq)
            return lp < lq;
    }
    if (a.size() != b.size()) {
        // The rest of the longer one may hold what is not ASCII; length decides all the same.
        return a.size() < b.size();
    }
    return a < b;
}

QList<QByteArray> trackNames(const QByteArray &tracks)
{
    return tracks.isEmpty() ? QList<QByteArray>() : tracks.split('/');
}

} // namespace

ArtistAssembly::ArtistAssembly(const QString &mp3Folder,
                               const QHash<QString, BuiltCatalogue::EarlierArtist> &earlier,
                               BuiltCatalogue::EarlierTracks &tracks, QStringList &warnings,
                               std::function<bool(Artist &&)> artistDone)
    : m_mp3Folder(mp3Folder), m_earlier(earlier), m_tracks(tracks), m_warnings(warnings),
      m_artistDone(std::move(artistDone))
{
}

bool ArtistAssembly::add(const WalkedFolder &folder)
{
    const QString absolute = folder.path.isEmpty() ? m_mp3Folder : m_mp3Folder + u'/' + folder.path;
    for (const QStringList *bad : {&folder.badFolders, &folder.badTracks}) {
        for (const QString &name : *bad) {
            m_warnings << QStringLiteral("skipped the %1 %2/%3: its name is not valid UTF-8")
                              .arg(bad == &folder.badFolders ? QStringLiteral("folder")
                                                             : QStringLiteral("file"),
                                   absolute, name);
            m_anyUndecodable = true;
        }
    }
    if (folder.path.isEmpty()) {
        for (const QString &name : folder.folders) {
            if (name.contains(u'\\'))
                m_warnings << QStringLiteral("skipped the artist folder %1: a name with \"\\\" "
                                             "cannot be addressed by the catalogue's paths")
                                  .arg(name);
        }
        m_artist.clear();
        return true;
    }
    // Each artist's folders follow its own, depth first.
    bool going = true;
    if (!folder.path.contains(u'/') && !m_artist.empty())
        going = artistComplete();
    m_artist.push_back(folder);
    return going;
}

bool ArtistAssembly::finish()
{
    bool going = true;
    if (!m_artist.empty())
        going = artistComplete();
    if (m_anyUndecodable)
        m_warnings << UndecodableNames::renamingAdvice(m_mp3Folder);
    m_anyUndecodable = false;
    return going;
}

bool ArtistAssembly::artistComplete()
{
    const QString unaddressable = QStringLiteral("skipped %1: a name with \"\\\" cannot be "
                                                 "addressed by the catalogue's paths");
    const QString &name = m_artist.front().path;
    Artist artist{name, 0, 0, {}, 0};
    const auto before = m_earlier.constFind(name);
    bool changed = before == m_earlier.constEnd();
    for (size_t i = 0; i < m_artist.size() && !changed; ++i)
        changed = m_artist[i].changed;
    if (!changed) {
        artist.songs = before->songs;
        artist.albums = before->albums;
        artist.earlierFirstRow = before->firstRow;
    }
    for (size_t i = 0; i < m_artist.size(); ++i) {
        const WalkedFolder &folder = m_artist[i];
        const bool below = i != 0;
        const bool folderUnaddressable = below && folder.path.indexOf(u'\\') >= 0;
        // Unchanged, only names that are skipped need a look.
        if (!changed && !folderUnaddressable && !folder.backslashTracks)
            continue;
        QByteArray prefix = folder.path.toUtf8();
        prefix.replace('/', '\\');
        prefix += '\\';
        bool holdsTracks = false;
        for (const QByteArray &track : trackNames(m_tracks.of(folder))) {
            if (folderUnaddressable || track.contains('\\')) {
                m_warnings << unaddressable.arg(m_mp3Folder + u'/' + folder.path + u'/' +
                                                QString::fromUtf8(track));
                continue;
            }
            if (!changed)
                continue;
            artist.files.append(prefix + track);
            holdsTracks = true;
        }
        if (holdsTracks && below)
            ++artist.albums;
    }
    if (changed) {
        std::sort(artist.files.begin(), artist.files.end(),
                  [](const QByteArray &a, const QByteArray &b) { return comesBefore(a, b); });
        artist.songs = int(artist.files.size());
    }
    m_artist.clear();
    return m_artistDone(std::move(artist));
}
