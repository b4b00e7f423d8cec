// A main window with its handlers wired to recording fakes, on a library in a temporary folder.
#pragma once

#include "app/EventWiring.h"
#include "app/StartUp.h"
#include "app/StartupSound.h"
#include "catalogue/CatalogueBuilder.h"
#include "controls/EventBoundary.h"
#include "design/Controls.h"
#include "design/CoverWindow.h"
#include "design/DesignFont.h"
#include "design/MainWindow.h"
#include "handlers/Form.h"
#include "handlers/catalogue/CatalogueRefresh.h"
#include "player/PlayerLauncher.h"
#include "player/RandomSource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <mutex>
#include <vector>

class RecordingLauncher : public PlayerLauncher
{
  public:
    Result<void> start(const CommandLine &line) override { return record(line, false); }
    Result<void> startInTurn(const CommandLine &line) override { return record(line, true); }
    bool turnHasCome() const override
    {
        return forwardTo ? forwardTo->turnHasCome() : !commandRunning;
    }
    void whenTurnComes(std::function<void()> next) override
    {
        if (forwardTo)
            forwardTo->whenTurnComes(std::move(next));
        else
            turnWaiters.push_back(std::move(next));
    }
    void endRun() override
    {
        ++runsEnded;
        if (forwardTo)
            forwardTo->endRun();
        commandRunning = false;
        if (auto failure = std::exchange(previousFailure, std::nullopt))
            notify(*failure);
        callTurnWaiters();
    }
    // Starts settle at once, unless forwarded to a real launcher.
    bool startSettled() const override { return forwardTo ? forwardTo->startSettled() : true; }
    void whenStartSettles(std::function<void(const Result<void> &)> then) override
    {
        if (forwardTo)
            forwardTo->whenStartSettles(std::move(then));
        else
            QTimer::singleShot(0, [then = std::move(then)] { then({}); });
    }
    Result<void> record(const CommandLine &line, bool inTurn)
    {
        started.push_back(line);
        startedInTurn.push_back(inTurn);
        if (inTurn) {
            if (auto failure = std::exchange(previousFailure, std::nullopt))
                return Error{*failure, Error::Kind::CommandFailed};
            commandRunning = holdCommands;
        }
        if (onStart)
            onStart(line);
        if (forwardTo)
            return inTurn ? forwardTo->startInTurn(line) : forwardTo->start(line);
        if (failWith)
            return Error{*failWith, failKind};
        return {};
    }
    // Ends the run's command that holdCommands keeps running, in failure when a notice is given:
    // the run's next command learns of it, as from the real launcher.
    void endCommand(std::optional<QString> failureNotice = std::nullopt)
    {
        commandRunning = false;
        previousFailure = std::move(failureNotice);
        callTurnWaiters();
    }

    std::vector<CommandLine> started;
    std::vector<bool> startedInTurn; // started within a run, after the one before had finished
    std::optional<QString> failWith;
    Error::Kind failKind = Error::Kind::Failed;
    // Runs inside each start, as a user's action while a run waits for the player would.
    std::function<void(const CommandLine &)> onStart;
    // Hands each line on to a real launcher as well.
    PlayerLauncher *forwardTo = nullptr;
    // Each command started in a run keeps running, holding the run's turn, until endCommand().
    bool holdCommands = false;
    bool commandRunning = false;
    std::optional<QString> previousFailure;
    std::vector<std::function<void()>> turnWaiters;
    int runsEnded = 0;

  private:
    void callTurnWaiters()
    {
        for (const std::function<void()> &next : std::exchange(turnWaiters, {}))
            next();
    }
};

// Values handed out in turn, then 0.
class ScriptedRandom : public RandomSource
{
  public:
    void seedFromClock() override { ++seeded; }
    double next() override
    {
        if (values.empty())
            return fallback.next();
        const double v = values.front();
        values.erase(values.begin());
        return v;
    }
    std::vector<double> values;
    ClockSeededRandom fallback;
    int seeded = 0;
};

class SilentSound : public StartupSound
{
  public:
    void playInBackground(const QString &path) override { played << path; }
    QStringList played;
};

inline void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A small JPEG picture, as a cover beside a track.
inline QByteArray coverPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The rows of a list, top to bottom.
inline QStringList rows(const ListBox &list)
{
    QStringList out;
    for (int i = 0; i < list.ListCount(); ++i)
        out << list.List(i);
    return out;
}

// The index of the first row that reads `text`, or -1.
inline int rowOf(const ListBox &list, const QString &text)
{
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.List(i) == text)
            return i;
    return -1;
}

// The two records of an ini.dta: record 1 a tagged record (type 8) holding the library root,
// record 2 a text record holding the player command.
inline QByteArray settingsRecords(const QByteArray &root, const QByteArray &player)
{
    QByteArray record1(150, '\0'), record2(150, '\0');
    record1[0] = 8;
    record1[2] = char(root.size());
    record1.replace(4, root.size(), root);
    record2[0] = char(player.size());
    record2.replace(2, player.size(), player);
    return record1 + record2;
}

// A library of artist folders and files under a temporary root, with its catalogue built and an
// ini.dta in a working folder beside it.
struct TestLibrary
{
    QTemporaryDir dir;
    QString root() const { return dir.path() + QStringLiteral("/lib/"); }
    QString work() const { return dir.path() + QStringLiteral("/work"); }

    void addFiles(const QStringList &relativePaths)
    {
        for (const QString &path : relativePaths)
            writeFile(root() + QStringLiteral("mp3/") + path);
    }
    void buildCatalogue()
    {
        // A fixture that cannot be made ends the test program, in every build type. Forced, as a
        // test may rebuild after taking most of its library away.
        auto built = CatalogueBuilder::build(root(), true);
        if (!built)
            qFatal("The test library's catalogue could not be built: %s",
                   qPrintable(built.error().message));
    }
    void writeIni(const QString &player = QStringLiteral("player"))
    {
        QDir().mkpath(work());
        writeFile(work() + QStringLiteral("/ini.dta"),
                  settingsRecords(root().toUtf8(), player.toUtf8()));
    }
};

// The window and its handlers, started on a library the way the program starts.
struct FormFixture
{
    FormFixture()
        : form{{},
               {},
               window.controls(),
               launcher,
               random,
               [asked = coverQuestions](const QString &path) {
                   {
                       std::lock_guard lock(asked->mutex);
                       asked->paths << path;
                   }
                   return QFileInfo(path).isFile();
               },
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               {}}
    {
        DesignFont::installSubstitutes();
        // Every read of the library is waited for, so that a test sees what a local disk gives
        // however slow the machine; tests of a slow library set their own waits.
        form.libraryWaits.answerWithin = std::chrono::hours(1);
        wireEvents(form);
        EventBoundary::setSink([this](const HandlerFailure &failure) {
            failures << failure.message;
            if (failure.weight == HandlerFailure::Weight::Notice)
                notices << failure.message;
        });
    }

    // A cover window still open is a window of its own, which nothing else deletes.
    ~FormFixture() { delete form.coverWindow; }

    // Runs start-up in the library's working folder and waits for its end (a missing catalogue
    // is built first); returns the failure message, if any.
    QString load(const TestLibrary &library, const StartUpOptions &options = {})
    {
        const std::optional<HandlerFailure> failure = start(library, options);
        window.show();
        return failure ? failure->message : QString();
    }

    // The same, keeping the failure whole.
    std::optional<HandlerFailure> start(const TestLibrary &library,
                                        const StartUpOptions &options = {})
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(library.work());
        auto ended = std::make_shared<std::optional<std::optional<HandlerFailure>>>();
        runStartUp(form, sound, options,
                   [ended](const std::optional<HandlerFailure> &failure) { *ended = failure; });
        if (!QTest::qWaitFor([&] { return ended->has_value(); }, 120000))
            qFatal("start-up did not end");
        QDir::setCurrent(before);
        return **ended;
    }

    // F5 (Shift+F5 when `full`) and its build's end: the lists show the new catalogue, or the
    // failure has reached the sink.
    void pressF5(bool full = false)
    {
        EventBoundary::run([&] {
            if (full)
                onCatalogueRebuildRequested(form);
            else
                onCatalogueRefreshRequested(form);
        });
        if (!QTest::qWaitFor([&] { return !form.modes.catalogueBuilding; }, 120000))
            qFatal("the catalogue build did not end");
    }

    // Each path asked whether a cover picture is there.
    QStringList coversLookedFor() const
    {
        std::lock_guard lock(coverQuestions->mutex);
        return coverQuestions->paths;
    }

    // Asked on library threads, two at a time or after the test has ended.
    struct CoverQuestions
    {
        std::mutex mutex;
        QStringList paths;
    };
    const std::shared_ptr<CoverQuestions> coverQuestions = std::make_shared<CoverQuestions>();
    MainWindow window;
    RecordingLauncher launcher;
    ScriptedRandom random;
    SilentSound sound;
    Form form;
    Controls &c = window.controls();
    QStringList failures;
    QStringList notices; // the failures shown in the status caption, not in a dialog
};

// A library made by `make`, with the window started on it as the program starts it. A start-up
// that fails ends the test program: nothing a test checks after it could mean anything.
struct StartedLibrary : FormFixture
{
    explicit StartedLibrary(const std::function<void(TestLibrary &)> &make)
    {
        make(library);
        const QString failure = load(library);
        if (!failure.isEmpty())
            qFatal("The window did not start on the test library: %s", qPrintable(failure));
    }
    TestLibrary library;
};
