// ArtistAssembly: files in Path order within each artist, and every folder below an artist's own
// that holds tracks counted as an album; names the catalogue cannot address are skipped with a
// warning.
#include "catalogue/ArtistAssembly.h"

#include "catalogue/RecordedNames.h"
#include "files/UndecodableNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The catalogue's order on UTF-8 paths: plain ASCII ones (nearly all) as bytes, case-insensitive
// and ties by case, which is the order LibraryWalker::comesBefore gives their text.
bool comesBefore(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char *x = a.data(), *y = b.data();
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
    return std::memcmp(x, y, size_t(common)) < 0;
}

// An artist's paths as they are found, one after another in one buffer, then put in the
// catalogue's order. Nearly every library's names are plain ASCII: each path is then lowered once,
// and the sort compares the lowered copies with memcmp, ties by the paths' own bytes, which is the
// order comesBefore gives without folding byte by byte.
class PathSort
{
  public:
    void add(QByteArrayView prefix, QByteArrayView name)
    {
        const qsizetype at = m_paths.size();
        m_paths.append(prefix).append(name);
        m_keys.push_back({at, m_paths.size() - at});
        for (const char c : prefix)
            m_anyHigh |= static_cast<unsigned char>(c);
        for (const char c : name)
            m_anyHigh |= static_cast<unsigned char>(c);
    }

    qsizetype count() const { return qsizetype(m_keys.size()); }

    // The paths in order, each ended by a zero byte.
    QByteArray sorted()
    {
        const char *const paths = m_paths.constData();
        if (m_anyHigh >= 0x80) {
            std::sort(m_keys.begin(), m_keys.end(), [paths](const Key &a, const Key &b) {
                return comesBefore({paths + a.at, a.size}, {paths + b.at, b.size});
            });
        } else {
            QByteArray lowered(m_paths.size(), Qt::Uninitialized);
            char *const low = lowered.data();
            for (qsizetype i = 0; i < m_paths.size(); ++i) {
                const char c = paths[i];
                low[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
            }
            std::sort(m_keys.begin(), m_keys.end(), [paths, low](const Key &a, const Key &b) {
                const size_t common = size_t(std::min(a.size, b.size));
                if (const int c = std::memcmp(low + a.at, low + b.at, common))
                    return c < 0;
                if (a.size != b.size)
                    return a.size < b.size;
                return std::memcmp(paths + a.at, paths + b.at, common) < 0;
            });
        }
        QByteArray files;
        files.reserve(m_paths.size() + count());
        for (const Key &key : m_keys)
            files.append(paths + key.at, key.size).append('\0');
        return files;
    }

  private:
    struct Key
    {
        qsizetype at = 0, size = 0;
    };
    QByteArray m_paths;
    std::vector<Key> m_keys;
    unsigned char m_anyHigh = 0;
};

} // namespace

ArtistAssembly::ArtistAssembly(const QString &mp3Folder,
                               const QHash<QString, BuiltCatalogue::EarlierArtist> &earlier,
                               BuiltCatalogue::EarlierTracks &tracks, QStringList &warnings,
                               std::function<bool(Artist &&)> artistDone)
    : m_mp3Folder(mp3Folder), m_earlier(earlier), m_tracks(tracks), m_warnings(warnings),
      m_artistDone(std::move(artistDone))
{
}

void ArtistAssembly::warnAboutUndecodable(const WalkedFolder &folder)
{
    if (folder.badFolders.isEmpty() && folder.badTracks.isEmpty())
        return;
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
}

bool ArtistAssembly::add(const WalkedFolder &folder)
{
    warnAboutUndecodable(folder);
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

bool ArtistAssembly::tracksAtHand(const std::vector<WalkedFolder> &folders)
{
    return std::all_of(folders.begin(), folders.end(), [](const WalkedFolder &folder) {
        return folder.earlierRow <= 0 || folder.trackCount == 0 || !folder.tracks.isEmpty();
    });
}

ArtistAssembly::Made ArtistAssembly::make(const QString &mp3Folder,
                                          const std::vector<WalkedFolder> &folders,
                                          const BuiltCatalogue::EarlierArtist *before,
                                          BuiltCatalogue::EarlierTracks *tracksOf)
{
    const QString unaddressable = QStringLiteral("skipped %1: a name with \"\\\" cannot be "
                                                 "addressed by the catalogue's paths");
    Made made{{folders.front().path, 0, 0, {}, 0}, {}};
    Artist &artist = made.artist;
    bool changed = before == nullptr;
    for (size_t i = 0; i < folders.size() && !changed; ++i)
        changed = folders[i].changed;
    if (!changed) {
        artist.songs = before->songs;
        artist.albums = before->albums;
        artist.earlierFirstRow = before->firstRow;
    }
    PathSort paths;
    for (size_t i = 0; i < folders.size(); ++i) {
        const WalkedFolder &folder = folders[i];
        const bool below = i != 0;
        const bool folderUnaddressable = below && folder.path.indexOf(u'\\') >= 0;
        // Unchanged, only names that are skipped need a look.
        if (!changed && !folderUnaddressable && !folder.backslashTracks)
            continue;
        QByteArray prefix = folder.path.toUtf8();
        prefix.replace('/', '\\');
        prefix += '\\';
        bool holdsTracks = false;
        const QByteArray tracks = tracksOf ? tracksOf->of(folder) : folder.tracks;
        for (qsizetype at = 0; at < tracks.size();) {
            qsizetype end = tracks.indexOf('/', at);
            if (end < 0)
                end = tracks.size();
            const QByteArrayView track(tracks.constData() + at, end - at);
            at = end + 1;
            // Read back from a folder's record, a name may be anything its writer wanted.
            if (!RecordedNames::isEntryName(track)) {
                made.warnings << QStringLiteral("skipped a track the catalogue's record of %1 "
                                                "names \"%2\", which no file can be called")
                                     .arg(mp3Folder + u'/' + folder.path,
                                          QString::fromUtf8(track).replace(QChar(0), u'?'));
                continue;
            }
            if (folderUnaddressable || track.contains('\\')) {
                made.warnings << unaddressable.arg(mp3Folder + u'/' + folder.path + u'/' +
                                                   QString::fromUtf8(track));
                continue;
            }
            if (!changed)
                continue;
            paths.add(prefix, track);
            holdsTracks = true;
        }
        if (holdsTracks && below)
            ++artist.albums;
    }
    if (changed) {
        artist.songs = int(paths.count());
        artist.files = paths.sorted();
    }
    return made;
}

bool ArtistAssembly::artistComplete()
{
    const auto before = m_earlier.constFind(m_artist.front().path);
    Made made =
        make(m_mp3Folder, m_artist, before == m_earlier.constEnd() ? nullptr : &*before, &m_tracks);
    m_artist.clear();
    return artistMade(std::move(made));
}

bool ArtistAssembly::artistMade(Made &&made)
{
    m_warnings << made.warnings;
    return m_artistDone(std::move(made.artist));
}

bool ArtistAssembly::add(const std::vector<WalkedFolder> &folders, Made &&made)
{
    if (!m_artist.empty() && !artistComplete())
        return false;
    for (const WalkedFolder &folder : folders)
        warnAboutUndecodable(folder);
    return artistMade(std::move(made));
}
