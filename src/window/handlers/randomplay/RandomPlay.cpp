#include "handlers/randomplay/RandomPlay.h"

#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "exclusion/ExclusionStore.h"
#include "files/LibraryPath.h"
#include "handlers/BatchRun.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/playback/TrackActivation.h"
#include "player/RandomSource.h"

#include <QSet>

namespace {

bool endsInM3u(const QString &name)
{
    return name.right(3) == u"m3u";
}

bool holdsATrack(FileListBox &files)
{
    for (int i = 0; i < files.ListCount(); ++i) {
        if (!endsInM3u(files.list().List(i)))
            return true;
    }
    return false;
}

} // namespace

void Label14_Click(Form &f)
{
    Label &knob = *f.c.Label14;
    bool ok = false;
    const double value = knob.Caption().trimmed().toDouble(&ok);
    if (!ok)
        return;
    const struct
    {
        double from;
        const char *to;
    } steps[] = {{1, "2"}, {2, "5"}, {5, "10"}, {10, "20"}, {20, "1"}};
    for (const auto &step : steps) {
        if (value == step.from) {
            knob.setCaption(QString::fromLatin1(step.to));
            return;
        }
    }
}

void Picture2_Click(Form &f)
{
    BatchRun run(f);
    if (!run.started())
        return;
    ProgramState &s = f.state;
    Controls &c = f.c;
    ListBox &artists = *c.List1;
    FileListBox &files = *c.filList;

    // The panel is only touched while it shows search results: an open editor stays as it is.
    if (!inExclusionMode(f)) {
        c.List3->Clear();
        c.List3->setVisible(false);
    }
    const QStringList excluded = require(
        ExclusionStore::read(LibraryPath::toNative(s.libraryRoot + QStringLiteral("exclude.dta"))));
    const int picks = c.Label14->Caption().toInt();

    // Artists that cannot give a track in this run (excluded, no folder, no track) are not
    // drawn again, so every run ends.
    QSet<int> ruledOut;
    for (s.pickNumber = 1; s.pickNumber <= picks; ++s.pickNumber) {
        if (s.pickNumber > 1 && s.playlistMode == False)
            Label10_Click(f);

        bool haveArtist = false;
        while (!haveArtist) {
            std::vector<int> candidates;
            for (int i = 0; i < artists.ListCount(); ++i) {
                if (!ruledOut.contains(i))
                    candidates.push_back(i);
            }
            if (candidates.empty()) {
                failWithNotice(QStringLiteral("Random play stopped: no artist is left that is "
                                              "not excluded and has a track to play."));
            }
            s.excludedHit = 0;
            s.randomIndex =
                candidates[size_t(f.random.next() * double(candidates.size())) % candidates.size()];
            try {
                artists.setListIndex(s.randomIndex);
            } catch (const HandlerFailure &) {
                ruledOut.insert(s.randomIndex); // its folder is missing
                continue;
            }
            List1_Scroll(f);
            const QString artist = artists.List(s.randomIndex);
            for (const QString &row : excluded) {
                if (row == artist)
                    s.excludedHit = 1;
            }
            if (s.excludedHit == 1 || !holdsATrack(files))
                ruledOut.insert(s.randomIndex);
            else
                haveArtist = true;
        }
        DoEvents();

        do {
            if (!holdsATrack(files))
                break; // the user pointed the list elsewhere meanwhile; this pick is skipped
            s.randomIndex = int(f.random.next() * double(files.ListCount())) % files.ListCount();
            s.batchMode = RandomPlayBatch;
            files.setListIndex(s.randomIndex);
            DoEvents();
        } while (endsInM3u(files.FileName()));
    }
    s.batchMode = NoBatch;
    if (!inExclusionMode(f))
        c.List3->Clear();
}
