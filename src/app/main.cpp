// Program entry: builds the window, runs start-up, and shows the window or the reason it cannot.
#include "app/Program.h"
#include "app/StartUp.h"
#include "app/StartupSound.h"
#include "ui/Controls.h"
#include "ui/controls/EventBoundary.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skalvor"));

    Program program(std::make_unique<DesktopStartupSound>());
    MainWindow &window = program.window;

    EventBoundary::setSink([&window](const HandlerFailure &failure) {
        if (failure.weight == HandlerFailure::Weight::Notice)
            window.controls().Label7->setCaptionShortened(failure.message);
        else if (QGuiApplication::platformName() != u"offscreen")
            QMessageBox::warning(&window, QStringLiteral("Skalvor"), failure.message);
    });
    // Closing the window ends the program at once, even inside a running handler.
    window.Unload = [] {
        std::fflush(stderr);
        ::_exit(0);
    };

    try {
        Form_Load(program.form());
    } catch (const HandlerFailure &failure) {
        QTextStream(stderr) << "skalvor: " << failure.message << Qt::endl;
        if (QGuiApplication::platformName() != u"offscreen")
            QMessageBox::critical(nullptr, QStringLiteral("Skalvor cannot start"), failure.message);
        return 1;
    }
    window.show();
    return QApplication::exec();
}
