#include "platform/app/DisplayReach.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vimo {

namespace {

// A message of Qt's as it came, to be passed on once the start went through.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

// What the message handler and the clock's thread share while the application
// object is made. There is one application object, so one watch at a time.
struct Watch {
    const char *line = nullptr;
    int status = 1;
    QtMessageHandler previous = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    bool reached = false;
    std::vector<HeldMessage> held;
    std::thread clock;
};

Watch *GWatch = nullptr;
std::atomic<bool> GEnding{false};

// The start failed: the one line, and the status, at once. Whoever comes second (Qt's fatal
// message while the clock runs out) waits for the first to end the process.
[[noreturn]] void EndStart(const Watch &AWatch)
{
    if (GEnding.exchange(true)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (AWatch.line)
        std::fprintf(stderr, "%s\n", AWatch.line);
    std::fflush(nullptr);
    std::_Exit(AWatch.status);
}

// Qt's words about the platforms it tries (plugins it cannot find or load, a display it cannot
// connect to) come in its categories "qt.qpa.*".
bool AboutThePlatform(const QMessageLogContext &AContext)
{
    return AContext.category && std::strncmp(AContext.category, "qt.qpa", 6) == 0;
}

void HoldMessage(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText)
{
    Watch *watch = GWatch;
    if (!watch)
        return;
    // Qt's fatal message comes from a platform that could not be started; Qt would abort after it.
    if (AType == QtFatalMsg)
        EndStart(*watch);
    // Others go on at once: a platform that gives up with _exit (a Wayland connection that
    // breaks) leaves no moment to pass them on later, and its words are all the user gets.
    if (!AboutThePlatform(AContext) && watch->previous) {
        watch->previous(AType, AContext, AText);
        return;
    }
    const std::lock_guard lock(watch->mutex);
    watch->held.push_back({AType, QByteArray(AContext.file), QByteArray(AContext.function),
                           QByteArray(AContext.category), AContext.line, AText});
}

void RunClock(Watch &AWatch, std::chrono::milliseconds AAnswerTime)
{
    std::unique_lock lock(AWatch.mutex);
    if (!AWatch.answered.wait_for(lock, AAnswerTime, [&] { return AWatch.reached; })) {
        lock.unlock();
        EndStart(AWatch);
    }
}

void PassOn(QtMessageHandler AHandler, const std::vector<HeldMessage> &AMessages)
{
    for (const HeldMessage &message : AMessages) {
        const QMessageLogContext context(message.file.isNull() ? nullptr : message.file.constData(),
                                         message.line,
                                         message.function.isNull() ? nullptr : message.function.constData(),
                                         message.category.isNull() ? nullptr : message.category.constData());
        AHandler(message.type, context, message.text);
    }
}

}  // namespace

DisplayReach::DisplayReach(const char *ALine, int AStatus, std::chrono::milliseconds AAnswerTime)
{
    auto *watch = new Watch;
    watch->line = ALine;
    watch->status = AStatus;
    GWatch = watch;
    FPrevious = qInstallMessageHandler(HoldMessage);
    watch->previous = FPrevious;
    watch->clock = std::thread(RunClock, std::ref(*watch), AAnswerTime);
}

DisplayReach::~DisplayReach()
{
    reached();
}

void DisplayReach::reached()
{
    if (!FWatching)
        return;
    FWatching = false;
    Watch *watch = GWatch;
    {
        const std::lock_guard lock(watch->mutex);
        watch->reached = true;
    }
    watch->answered.notify_all();
    watch->clock.join();
    qInstallMessageHandler(FPrevious);
    GWatch = nullptr;
    PassOn(FPrevious, watch->held);
    delete watch;
}

}  // namespace vimo
