// Program entry: builds the window, runs start-up, and shows the window or the reason it cannot.
#include "app/Heartbeat.h"
#include "app/LibrarySetup.h"
#include "app/Program.h"
#include "app/QuestionBox.h"
#include "app/StartUp.h"
#include "app/StartupSound.h"
#include "app/WarningBox.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "handlers/StatusCaption.h"
#include "library/LibraryTask.h"

#include "catalogue/SqliteStartup.h"
#include "files/SettingsFile.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Answered before QApplication, which needs a display.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs("usage: skalvor [--update-catalogue | --rebuild-catalogue]\n"
                   "Browses the music library named by ini.dta in the current folder and hands\n"
                   "its tracks to the player named there.\n"
                   "--update-catalogue brings the catalogue up to date from the music folder\n"
                   "first; --rebuild-catalogue rebuilds it from scratch, reading every folder.\n"
                   "See skalvor(1).\n",
                   stdout);
        return 0;
    }

    SqliteStartup::configure();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skalvor"));
    // Qt has taken its own options (-platform and the like) out by now.
    StartUpOptions startUp;
    const QStringList options = QApplication::arguments().mid(1);
    if (options == QStringList{QStringLiteral("--update-catalogue")}) {
        startUp.updateCatalogue = true;
    } else if (options == QStringList{QStringLiteral("--rebuild-catalogue")}) {
        startUp.updateCatalogue = true;
        startUp.rebuildCatalogue = true;
    } else if (!options.isEmpty()) {
        QTextStream(stderr) << "skalvor: unknown option " << options.first()
                            << " (see skalvor --help)" << Qt::endl;
        return 2;
    }

    Program program;
    bool startUpFailed = false;
    DesktopStartupSound sound;
    MainWindow &window = program.window;

    EventBoundary::setSink([&window](const HandlerFailure &failure) {
        if (failure.weight == HandlerFailure::Weight::Notice)
            showNotice(window.controls(), failure);
        else if (QGuiApplication::platformName() != u"offscreen")
            showWarning(window.isVisible() ? &window : nullptr, failure.message);
    });
    // The window is the program: closing it ends the event loop, and what runs in the
    // background is left behind (see the end of main).
    QApplication::setQuitOnLastWindowClosed(false);
    window.closed = [] { QCoreApplication::quit(); };

    if (QGuiApplication::platformName() != u"offscreen") {
        program.form().ask = [&window](const Question &question) {
            return askInMessageBox(window.isVisible() ? &window : nullptr, question);
        };
        const LibraryChooser chooser{
            [](const QString &problem) {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Skalvor"),
                                problem + QStringLiteral("\n\nChoose the folder that holds your "
                                                         "music library (the one with the "
                                                         "folder \"mp3\")?"));
                QPushButton *choose = box.addButton(QStringLiteral("Choose library folder…"),
                                                    QMessageBox::AcceptRole);
                box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
                box.setDefaultButton(choose);
                box.exec();
                return box.clickedButton() == choose;
            },
            [] {
                return QFileDialog::getExistingDirectory(
                    nullptr, QStringLiteral("Choose your music library"), QDir::homePath());
            },
            [](const QString &why) {
                QMessageBox::warning(nullptr, QStringLiteral("Skalvor"), why);
            },
            {}};
        // Quit means quit: nothing more is said.
        if (LibrarySetup::ensureLibrary(SettingsFile::fileName, chooser) ==
            LibrarySetup::Outcome::Quit)
            return 0;
    }

    runStartUp(program.form(), sound, startUp,
               [&window, &startUpFailed](const std::optional<HandlerFailure> &failure) {
                   if (!failure) {
                       window.show();
                       startHeartbeatLogFromEnvironment(&window);
                       return;
                   }
                   QTextStream(stderr) << "skalvor: " << failure->message << Qt::endl;
                   // The person chose to quit; telling them so again would be noise.
                   const bool say = failure->kind != Error::Kind::Cancelled &&
                                    QGuiApplication::platformName() != u"offscreen";
                   if (window.isVisible()) {
                       // Shown while the library was late: the start fails as it would have
                       // before the window showed, the message alone on screen, then the end.
                       window.hide();
                       if (say) {
                           auto *box = new QMessageBox(QMessageBox::Critical,
                                                       QStringLiteral("Skalvor cannot start"),
                                                       failure->message);
                           QObject::connect(box, &QMessageBox::finished, box,
                                            [] { QCoreApplication::exit(1); });
                           box->open();
                           return;
                       }
                       QCoreApplication::exit(1);
                       return;
                   }
                   if (say)
                       QMessageBox::critical(nullptr, QStringLiteral("Skalvor cannot start"),
                                             failure->message);
                   startUpFailed = true;
                   QCoreApplication::exit(1);
               });
    if (startUpFailed)
        return 1;
    const int status = QApplication::exec();
    // A read stuck in a hung share cannot be waited for, and the thread pools' destructors
    // would: the program ends without them, its output written.
    if (LibraryTask::anyUnfinished() || QThreadPool::globalInstance()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
