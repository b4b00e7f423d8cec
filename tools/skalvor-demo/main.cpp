// skalvor-demo: writes a small demo library: artists with sub-folders, short silent MP3 tracks,
// a playlist, covers, a start-up sound and an exclusion list.
#include "exclusion/ExclusionStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>
#include <QtEndian>
#include <cmath>

namespace {

// One second of silence: MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz, mono, all side info 0.
QByteArray silentMp3()
{
    // A frame at this rate is 144 * 128000 / 44100 = 417.96 bytes, cut to 417 when the padding bit
    // is not set.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0xC0);
    // Each frame carries 1152 samples, so 39 of them last 39 * 1152 / 44100 = 1.02 seconds.
    return frame.repeated(39);
}

// A short two-note chime, 16-bit mono PCM.
QByteArray chimeWav()
{
    // The multiplication comes first: 22050 * 6 / 10 = 13230 samples, or 0.6 seconds. Written as 6
    // / 10 * rate, integer division would give 0.
    const int rate = 22050, samples = rate * 6 / 10;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double f = i < samples / 2 ? 660.0 : 880.0;
        // The decay starts afresh every 0.3 seconds, which is exactly where the pitch changes at
        // sample 6615, so each note is struck at full strength and fades to about 0.3 of it.
        // Changing the length of the chime means changing this period too.
        const double envelope = std::exp(-4.0 * std::fmod(t, 0.3));
        const auto value = qint16(9000 * envelope * std::sin(2 * M_PI * f * t));
        // WAV samples are stored low byte first, whatever the byte order of the machine; each
        // takes two bytes, hence the offset 2 * i.
        qToLittleEndian(value, reinterpret_cast<uchar *>(pcm.data()) + 2 * i);
    }
    QByteArray wav("RIFF");
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, reinterpret_cast<uchar *>(b.data()));
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, reinterpret_cast<uchar *>(b.data()));
        return b;
    };
    // The RIFF size counts everything after its own field: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header make 36, plus 26460 bytes of samples. The space in
    // "fmt " belongs to the four-character chunk name.
    wav += u32(quint32(36 + pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(quint32(pcm.size())) + pcm;
    return wav;
}

QImage cover(const QString &title, const QColor &colour)
{
    QImage image(171, 171, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient g(0, 0, 171, 171);
    g.setColorAt(0, colour.lighter(140));
    g.setColorAt(1, colour.darker(200));
    painter.fillRect(image.rect(), g);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    // The margin of 8 pixels on each side leaves 155 by 155 for the title, which is wrapped there
    // and also broken at its own newlines.
    painter.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     title);
    return image;
}

// Creates the missing parent folders first, so callers need only name the file. A file that cannot
// be opened, or takes fewer bytes than given, yields false.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text on the covers needs the font support of a QGuiApplication; a QCoreApplication
    // would not do.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: skalvor-demo LIBRARY_ROOT\n";
        return 2;
    }
    const QString root = app.arguments().at(1);
    if (QFileInfo::exists(root)) {
        err << "skalvor-demo: " << root << " already exists; it is left as it is.\n";
        return 1;
    }
    const QString mp3 = root + QStringLiteral("/mp3/");
    const QByteArray track = silentMp3();
    // Paths are relative to the mp3 folder: the artist comes first, then an optional sub-folder,
    // then the track. Non-ASCII names rely on this source being UTF-8, which is how QString reads
    // a plain literal.
    const QStringList tracks{
        "ABBA/Dancing Queen.mp3",
        "ABBA/Waterloo.mp3",
        "ABBA/SOS.mp3",
        "ABBA/Gold/Fernando.mp3",
        "ABBA/Gold/Mamma Mia.mp3",
        "Blue/All Rise.mp3",
        "Blue/One Love.mp3",
        "Blue/Fly By.mp3",
        "Blue/Album X/Song One.mp3",
        "Cæcilie Norby/Café.mp3",
        "Cæcilie Norby/Life Is Good.mp3",
        "Cæcilie Norby/Arabesque/Street of Dreams.mp3",
        "Miles Ahead/So What.mp3",
        "Miles Ahead/Blue in Green.mp3",
        "Miles Ahead/Freddie Freeloader.mp3",
        "Xenon Trio/Rock'n'Roll Star.mp3",
        "Xenon Trio/100% Blue.mp3",
        "Zappa/Muffin Man.mp3",
        "Zappa/Bobby Brown.mp3",
        "Zappa/Hot Rats/Peaches en Regalia.mp3",
        "Zappa/Hot Rats/Willie the Pimp.mp3",
        "Zappa/Apostrophe (')/Cosmik Debris.mp3",
        "Zappa/Apostrophe (')/Don't Eat the Yellow Snow.mp3",
        "Åse Kleveland/Smørbukk.mp3",
        "Åse Kleveland/Sommerfuglen.mp3",
    };
    // The first failure ends the run and leaves the earlier tracks in place, so another run with
    // the same root is refused until that folder is removed.
    for (const QString &path : tracks) {
        if (!write(mp3 + path, track)) {
            err << "skalvor-demo: cannot write " << mp3 + path << "\n";
            return 1;
        }
    }
    // Entries are relative to the playlist's own folder, so the first means
    // mp3/ABBA/Gold/Fernando.mp3; renaming a track above means changing it here too.
    write(mp3 + "ABBA/ABBA Gold.m3u", "Gold/Fernando.mp3\nGold/Mamma Mia.mp3\n");
    write(mp3 + "Zappa/Zappa live.m3u", "Muffin Man.mp3\nBobby Brown.mp3\n");
    // QImage::save does not create folders, so the covers have to come after the tracks, whose
    // writing made them. Each cover shares its base name with a track.
    cover("ABBA\nSOS", QColor(200, 40, 60)).save(mp3 + "ABBA/SOS.jpg", "JPEG", 90);
    cover("Zappa\nMuffin Man", QColor(40, 110, 200)).save(mp3 + "Zappa/Muffin Man.jpg", "JPEG", 90);
    write(root + "/camelot.wav", chimeWav());
    if (auto saved = ExclusionStore::save(root + "/exclude.dta", {QStringLiteral("Miles Ahead")});
        !saved) {
        err << "skalvor-demo: " << saved.error().message << "\n";
        return 1;
    }
    QTextStream(stdout) << "demo library written to " << root << "\n";
    return 0;
}
