// Times the start of the tool from process start to the first paint of its main window, against
// a bare Qt Widgets window (tests/benchmarks/startup/BareWindow.cpp) timed the same way, and
// prints both medians and their ratio.
//
// Both programs run unchanged: a small library preloaded into them (PaintProbe.cpp) writes the
// monotonic clock at the first paint of a main window into a pipe and ends the process. The
// clock starts just before the process is spawned. Rounds alternate between the two programs,
// so a busy moment of the machine falls on both. The tool runs on a private machine (VIMO_ROOT,
// XDG_RUNTIME_DIR) whose settings name a SQL Server on a closed loopback port: the start does all
// it does on a real machine, and its connection attempt fails at once.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kRounds = 21;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The environment of a measured run: ours, with the probe and a private machine on top.
std::vector<std::string> runEnvironment(int probeFd, const QString &root)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        for (const char *own : {"LD_PRELOAD=", "VIMO_PAINT_PROBE_FD=", "VIMO_ROOT=",
                                "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="})
            if (text.rfind(own, 0) == 0)
                goto skip;
        env.push_back(text);
    skip:;
    }
    env.push_back(std::string("LD_PRELOAD=") + VIMO_PAINT_PROBE);
    env.push_back("VIMO_PAINT_PROBE_FD=" + std::to_string(probeFd));
    env.push_back("VIMO_ROOT=" + root.toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + root.toStdString());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

// Milliseconds from spawning the program to its first paint; -1 when it never painted.
double timeToFirstPaint(const char *program, const QString &root)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> env = runEnvironment(fds[1], root);
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program), nullptr};

    // The platform's complaints on stderr are not the benchmark's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char line[64] = {};
    const ssize_t length = spawned == 0 ? read(fds[0], line, sizeof line - 1) : -1;
    close(fds[0]);
    if (spawned == 0)
        waitpid(pid, nullptr, 0);
    if (length <= 0)
        return -1;
    return double(std::atoll(line) - start) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void writeSettings(const QString &root)
{
    const QString folder = root + QStringLiteral("/ProgramData/Kestrova/Dux/Settings");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/DuxSettings.ini"));
    if (file.open(QIODevice::WriteOnly))
        file.write("[Database]\nServer=127.0.0.1,1\nCommonDatabase=VimoDUXLabs\n");
}

}  // namespace

int main()
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    writeSettings(root.path());
    std::vector<double> bare, tool;
    // One unmeasured run of each fills the file cache.
    timeToFirstPaint(VIMO_BARE_WINDOW, root.path());
    timeToFirstPaint(VIMO_TOOL_EXE, root.path());
    for (int round = 0; round < kRounds; ++round) {
        bare.push_back(timeToFirstPaint(VIMO_BARE_WINDOW, root.path()));
        tool.push_back(timeToFirstPaint(VIMO_TOOL_EXE, root.path()));
    }
    if (std::count(bare.begin(), bare.end(), -1.0) || std::count(tool.begin(), tool.end(), -1.0)) {
        std::fprintf(stderr, "A program ended without painting its main window.\n");
        return 1;
    }
    const double bareMs = median(bare), toolMs = median(tool);
    std::printf("start to first paint, median of %d runs (offscreen):\n", kRounds);
    std::printf("  bare Qt Widgets window  %7.1f ms\n", bareMs);
    std::printf("  VimoDuxVerktyg          %7.1f ms\n", toolMs);
    std::printf("  ratio tool / bare       %7.2f\n", toolMs / bareMs);
    return 0;
}
