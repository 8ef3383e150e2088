#include "platform/app/DisplayReach.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <link.h>
#include <mutex>
#include <thread>
#include <unistd.h>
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
    void (*onNoDisplay)() = nullptr;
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

// Whoever ends the start second (Qt's fatal message while the clock runs out) waits for the
// first to end the process.
void EndOnce()
{
    if (GEnding.exchange(true)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// No display: the one line, and the status, at once.
[[noreturn]] void EndStart(const Watch &AWatch)
{
    EndOnce();
    if (AWatch.onNoDisplay)
        AWatch.onNoDisplay();
    if (AWatch.line)
        std::fprintf(stderr, "%s\n", AWatch.line);
    std::fflush(nullptr);
    std::_Exit(AWatch.status);
}

// Qt could start no platform, for a reason of its own: its words say what, and the status ends
// the start (not Qt's abort).
[[noreturn]] void EndInQtsWords(Watch &AWatch, const QMessageLogContext &AContext, const QString &AText)
{
    EndOnce();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(AWatch.mutex);
        held.swap(AWatch.held);
    }
    if (AWatch.previous) {
        PassOn(AWatch.previous, held);
        AWatch.previous(QtCriticalMsg, AContext, AText);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(AText));
    }
    std::fflush(nullptr);
    std::_Exit(AWatch.status);
}

// Qt keeps a platform's library loaded once it has loaded it, also when the platform could not
// start; a platform whose library did not load (none of that name, one missing or broken) leaves
// nothing. So a platform library in the process means that Qt found a platform and it reached no
// display; none means that Qt found no platform to try.
bool APlatformWasLoaded()
{
    return dl_iterate_phdr(
               [](dl_phdr_info *AInfo, size_t, void *) {
                   return AInfo->dlpi_name && std::strstr(AInfo->dlpi_name, "/platforms/") ? 1 : 0;
               },
               nullptr) != 0;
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
    // Qt's fatal message: no platform could be started, and Qt would abort after it.
    if (AType == QtFatalMsg) {
        if (APlatformWasLoaded())
            EndStart(*watch);
        EndInQtsWords(*watch, AContext, AText);
    }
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

// How often a thread has run, and for how long: a number that grows whenever the thread runs.
long long TimesRun(const char *ATask)
{
    char path[320];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", ATask);
    std::FILE *file = std::fopen(path, "re");
    if (!file)
        return 0;
    unsigned long long onCpu = 0, waited = 0, slices = 0;
    const int read = std::fscanf(file, "%llu %llu %llu", &onCpu, &waited, &slices);
    std::fclose(file);
    return read == 3 ? (long long)(onCpu + slices) : 0;
}

// What the program's other threads have run so far. A program that waits for its display to
// answer sleeps until an answer comes: each answer wakes it and the sum grows, however slow
// the display is. One whose display never answers sleeps for good and the sum stays.
long long OthersRun(pid_t AOwn)
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    long long sum = 0;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] != '.' && std::atoi(task->d_name) != AOwn)
            sum += TimesRun(task->d_name);
    }
    ::closedir(tasks);
    return sum;
}

// The time given counts from the display's last answer, not from the start: Qt makes many round
// trips while it makes the application object, and over a far link each takes long. Only a start
// that hears nothing for that long is given up on.
void RunClock(Watch &AWatch, std::chrono::milliseconds AAnswerTime)
{
    constexpr std::chrono::milliseconds kLook{100};
    const pid_t own = ::gettid();
    long long lastRun = OthersRun(own);
    auto heard = std::chrono::steady_clock::now();
    std::unique_lock lock(AWatch.mutex);
    while (!AWatch.answered.wait_for(lock, kLook, [&] { return AWatch.reached; })) {
        lock.unlock();
        const auto now = std::chrono::steady_clock::now();
        if (const long long run = OthersRun(own); run != lastRun) {
            lastRun = run;
            heard = now;
        } else if (now - heard >= AAnswerTime) {
            EndStart(AWatch);
        }
        lock.lock();
    }
}

}  // namespace

DisplayReach::DisplayReach(const char *ALine, int AStatus, std::chrono::milliseconds AAnswerTime,
                           void (*AOnNoDisplay)())
{
    auto *watch = new Watch;
    watch->line = ALine;
    watch->onNoDisplay = AOnNoDisplay;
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
