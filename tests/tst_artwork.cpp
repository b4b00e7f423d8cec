// The artwork the window shows, baked by the build, against the same artwork drawn now: every
// bitmap and the icon, same size, format and pixels.
#include "design/Artwork.h"
#include "design/ArtworkDrawing.h"

#include <QImage>
#include <QTest>

// Compares each baked picture with one drawn afresh, so a change to the drawing code without a new
// bake shows up as a failed row. The data function pairs the images by name, and one test body
// checks size, format and then every pixel.
class TestArtwork : public QObject
{
    Q_OBJECT

  private slots:
    void bakedArtworkIsTheDrawnArtwork_data()
    {
        QTest::addColumn<QImage>("baked");
        QTest::addColumn<QImage>("drawn");
        for (const char *name : ArtworkDrawing::bitmapNames) {
            const QString control = QString::fromLatin1(name);
            QTest::newRow(name) << Artwork::bitmap(control).toImage()
                                << ArtworkDrawing::bitmap(control).toImage();
        }
        QTest::newRow("loudspeaker icon")
            << Artwork::loudspeakerIcon().toImage() << ArtworkDrawing::loudspeakerIcon().toImage();
    }
    void bakedArtworkIsTheDrawnArtwork()
    {
        QFETCH(QImage, baked);
        QFETCH(QImage, drawn);
        // Two null images would agree in size and format and leave the loops nothing to compare,
        // so a drawing that failed has to be caught here.
        QVERIFY(!drawn.isNull());
        QCOMPARE(baked.size(), drawn.size());
        QCOMPARE(baked.format(), drawn.format());
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (baked.pixel(x, y) != drawn.pixel(x, y)) {
                    // Stops at the first differing pixel and prints both values as eight hex
                    // digits, padded with zeros.
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, drawn %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(baked.pixel(x, y), 8, 16, QLatin1Char('0'))
                                         .arg(drawn.pixel(x, y), 8, 16, QLatin1Char('0'))));
                }
            }
        }
    }

    void aNameWithoutArtworkHasNone()
    {
        // An unknown name and an empty one both give a null bitmap, so callers can test for it.
        QVERIFY(Artwork::bitmap(QStringLiteral("Picture1")).isNull());
        QVERIFY(Artwork::bitmap(QString()).isNull());
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
