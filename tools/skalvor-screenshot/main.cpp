// skalvor-screenshot: renders the main window (after start-up, when the working folder holds an
// ini.dta) and the cover window to PNG files, on any platform plugin, offscreen included.
#include "app/Program.h"
#include "app/StartUp.h"
#include "app/StartupSound.h"
#include "controls/EventBoundary.h"
#include "design/Artwork.h"
#include "design/CoverWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().value(1) == u"--icon")
        return Artwork::loudspeakerIcon().save(app.arguments().value(2)) ? 0 : 1;
    // The whole screen of the display we run on, e.g. an Xvfb server with Skalvor on it; or, given
    // a window id and a rectangle in it, that part of the window.
    if (app.arguments().value(1) == u"--grab-screen") {
        const QStringList a = app.arguments();
        const WId window = a.size() >= 8 ? a.at(3).toULongLong() : 0;
        const QPixmap grabbed = a.size() >= 8 ? QGuiApplication::primaryScreen()->grabWindow(
                                                    window, a.at(4).toInt(), a.at(5).toInt(),
                                                    a.at(6).toInt(), a.at(7).toInt())
                                              : QGuiApplication::primaryScreen()->grabWindow(0);
        return grabbed.save(a.value(2)) ? 0 : 1;
    }
    const QString outDir = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(outDir);

    Program program;
    SilentStartupSound sound;
    MainWindow &window = program.window;
    if (QFileInfo::exists(QStringLiteral("ini.dta"))) {
        // The library has its catalogue: start-up ends before it returns.
        std::optional<HandlerFailure> failed;
        runStartUp(program.form(), sound, {},
                   [&failed](const std::optional<HandlerFailure> &failure) { failed = failure; });
        if (failed) {
            QTextStream(stderr) << "start-up failed: " << failed->message << Qt::endl;
            return 1;
        }
    }
    window.show();
    QApplication::processEvents();
    const QString mainPath = outDir + QStringLiteral("/main-window.png");
    window.grab().save(mainPath);

    CoverWindow cover;
    QImage sample(240, 240, QImage::Format_RGB32);
    sample.fill(QColor(30, 30, 60));
    QPainter painter(&sample);
    painter.drawPixmap(40, 40, Artwork::loudspeakerIcon().scaled(128, 128));
    painter.end();
    cover.setPicture(sample);
    cover.show();
    QApplication::processEvents();
    const QString coverPath = outDir + QStringLiteral("/cover-window.png");
    cover.grab().save(coverPath);
    QTextStream(stdout) << mainPath << "\n" << coverPath << "\n";
    return 0;
}
