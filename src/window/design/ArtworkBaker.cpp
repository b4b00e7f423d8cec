// ArtworkBaker: a build step that draws the artwork once and writes its pixels as C++ source, so
// that the window shows them without drawing anything at start-up.
//   skalvor-artwork-baker OUTPUT.cpp      (needs a Qt platform; the build uses offscreen)
#include "design/ArtworkDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

// The window's pixmaps are 32 bits a pixel; anything else the drawing gave is brought to that.
QImage pixelsOf(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage();
    if (image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

void writePixels(QTextStream &out, const QImage &image, int index)
{
    out << "const quint32 pixels" << index << "[] = {";
    int column = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out << (column++ % 8 == 0 ? "\n    " : " ") << "0x"
                << QString::number(row[x], 16).rightJustified(8, u'0') << ',';
        }
    }
    out << "\n};\n";
}

QString entry(const char *name, const QImage &image, int index)
{
    const char *format = image.format() == QImage::Format_RGB32
                             ? "QImage::Format_RGB32"
                             : "QImage::Format_ARGB32_Premultiplied";
    return QStringLiteral("{\"%1\", %2, %3, %4, pixels%5}")
        .arg(QLatin1StringView(name))
        .arg(image.width())
        .arg(image.height())
        .arg(QLatin1StringView(format))
        .arg(index);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: skalvor-artwork-baker OUTPUT.cpp\n", stderr);
        return 2;
    }

    QList<QImage> images;
    for (const char *name : ArtworkDrawing::bitmapNames) {
        images << pixelsOf(ArtworkDrawing::bitmap(QLatin1StringView(name)));
        if (images.last().isNull()) {
            std::fprintf(stderr, "skalvor-artwork-baker: %s draws nothing\n", name);
            return 1;
        }
    }
    images << pixelsOf(ArtworkDrawing::loudspeakerIcon());
    const int iconIndex = int(images.size()) - 1;

    // Written whole or not at all, so that a failed run never leaves half a file for the build.
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "skalvor-artwork-baker: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    QTextStream out(&file);
    out << "// Written by skalvor-artwork-baker from ArtworkDrawing.cpp at build time.\n"
           "#include \"design/ArtworkPixels.h\"\n\nnamespace {\n\n";
    for (int i = 0; i < images.size(); ++i)
        writePixels(out, images[i], i);
    out << "\n} // namespace\n\nconst ArtworkPixels::Image ArtworkPixels::bitmaps[] = {\n";
    int index = 0;
    for (const char *name : ArtworkDrawing::bitmapNames) {
        out << "    " << entry(name, images[index], index) << ",\n";
        ++index;
    }
    out << "};\nconst int ArtworkPixels::bitmapCount = " << index << ";\n"
        << "const ArtworkPixels::Image ArtworkPixels::loudspeakerIcon = "
        << entry("loudspeaker", images[iconIndex], iconIndex) << ";\n";
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        std::fprintf(stderr, "skalvor-artwork-baker: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
