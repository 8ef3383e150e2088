/*
 * Checks that shellExecute starts a program with its parameters split into arguments inside the
 * given folder, reports missing files by code, and passes addresses and documents to the desktop.
 * It also checks how desktopEntryExec quotes an Exec line, what writeDesktopEntry puts in a
 * launcher, which entries deleteMatching removes, and that an installed handler takes over
 * shellExecute. UrlCatcher registers itself with QDesktopServices, so any URL the code tries to
 * open is recorded in its list instead. writeRecorder has to write its script before the program
 * is started. waitForFile then reads what that script left behind.
 */
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFiles.h"
#include "tests/support/DesktopOpenings.h"
#include "tests/support/ScopedEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Catches what QDesktopServices would hand to the desktop, so no browser starts in a test.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object's "open" slot for each scheme, so the catcher must exist before the
    // calls it is meant to observe.
    explicit UrlCatcher(QStringList schemes) : FSchemes(std::move(schemes))
    {
        for (const QString &scheme : FSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Removes the handler for every scheme given to the constructor, so the slot of a destroyed
    // object is no longer registered.
    ~UrlCatcher() override
    {
        for (const QString &scheme : FSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every URL handed to open, in the order it arrived.
    QList<QUrl> Urls;

public Q_SLOTS:
    // The slot's name must match the "open" string passed to setUrlHandler, or nothing arrives
    // here.
    void open(const QUrl &url) { Urls << url; }

private:
    QStringList FSchemes;
};

// A program that records its arguments and working folder in a file beside it.
QString writeRecorder(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The first line written is the working folder. Each argument is then wrapped in brackets, so
    // "two words" shows up as one line and leading or trailing blanks stay visible. The output
    // goes to a .tmp file that is renamed at the end, so waitForFile, which only checks that the
    // file exists, never reads it half-written.
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.out.tmp\"\n"
               "mv \"$0.out.tmp\" \"$0.out\"\n");
    file.close();
    // The owner execute bit lets the file be started directly as a program.
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    // This matches "$0.out" in the script when the script is started by its full path.
    return path + ".out";
}

QString waitForFile(const QString &path)
{
    // Polls every 20 ms for at most 10 s. On timeout the open fails and an empty string is
    // returned, so the comparison fails instead of hanging.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

TEST(ShellExecuteTest, StartsAnExecutableWithItsArgumentsInTheFolder)
{
    QTemporaryDir dir;
    const QString out = writeRecorder(dir.filePath("prog with blank"));
    QDir().mkpath(dir.filePath("work"));
    // Both the program's name and one parameter contain blanks. The expected output shows "-a
    // \"two words\"" arriving as two arguments with the quotes removed, and the program running in
    // "work".
    const int code = vimo::shellExecute(dir.filePath("prog with blank"), "-a \"two words\"",
                                        dir.filePath("work"));
    // The test treats any code above 32 as a successful start.
    EXPECT_GT(code, 32);
    EXPECT_EQ(waitForFile(out), dir.filePath("work") + "\n[-a]\n[two words]\n");
}

TEST(ShellExecuteTest, MissingFileIsReportedAndNothingOpens)
{
    QTemporaryDir dir;
    // An empty list at the end proves that no failed call fell back to the desktop.
    UrlCatcher catcher({"file", "http"});
    EXPECT_EQ(vimo::shellExecute(dir.filePath("none.exe"), "", ""), vimo::ShellCode::FileNotFound);
    // A missing folder gives PathNotFound, while a missing file in an existing folder gives
    // FileNotFound. An empty name counts as a missing file.
    EXPECT_EQ(vimo::shellExecute(dir.filePath("no/none.exe"), "", ""), vimo::ShellCode::PathNotFound);
    EXPECT_EQ(vimo::shellExecute("", "", ""), vimo::ShellCode::FileNotFound);
    EXPECT_TRUE(catcher.Urls.isEmpty());
    EXPECT_FALSE(vimo::shellErrorText(vimo::ShellCode::FileNotFound).isEmpty());
}

// Not root, the desktop opens them; run as root with no user to open them for, each is shown
// to copy instead and nothing starts.
TEST(ShellExecuteTest, AddressesAndDocumentsGoToTheDesktop)
{
    QTemporaryDir dir;
    QFile doc(dir.filePath("notes.pdf"));
    doc.open(QIODevice::WriteOnly);
    doc.close();
    vimo::DesktopOpenings opened({"file", "http", "mailto"});
    if (!opened.ready())
        GTEST_SKIP() << "the login uid of this root run cannot be cleared";
    EXPECT_TRUE(opened.handed(vimo::shellExecute("http://example.invalid/x?y=1", "", "")));
    EXPECT_TRUE(opened.handed(vimo::shellExecute("mailto:a@b.se", "", "")));
    // The relative name is resolved against the folder argument, which is why a file URL of the
    // full path is expected.
    EXPECT_TRUE(opened.handed(vimo::shellExecute("notes.pdf", "", dir.path())));  // relative to the folder
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[0], QUrl("http://example.invalid/x?y=1"));
    EXPECT_EQ(opened.urls[1], QUrl("mailto:a@b.se"));
    EXPECT_EQ(opened.urls[2], QUrl::fromLocalFile(dir.filePath("notes.pdf")));
}

TEST(DesktopEntryTest, ExecLineQuotesByTheDesktopEntryRules)
{
    const vimo::ScopedEnv runner("VIMO_WINDOWS_RUNNER", "wine");
    QTemporaryDir dir;
    const QString exe = dir.filePath("run me");
    writeRecorder(exe);
    struct Case { QString target, args, exec; };
    // Traced: "100%" becomes "100%%", "$HOME" is quoted with its "$" escaped, and the exe path is
    // always quoted. A document goes through xdg-open with its arguments dropped. An .exe target
    // gets the runner "wine" in front, taken from the variable set above.
    const Case cases[] = {
        {exe, "", "\"" + exe + "\""},
        {exe, "-x \"a b\" 100%", "\"" + exe + "\" -x \"a b\" 100%%"},
        {exe, "$HOME", "\"" + exe + "\" \"\\$HOME\""},
        {dir.filePath("doc.pdf"), "", "xdg-open " + dir.filePath("doc.pdf")},
        {dir.filePath("doc.pdf"), "-p 2", "xdg-open " + dir.filePath("doc.pdf")},
        {"/opt/Dux 8/vimodux.exe", "a%b", "wine \"/opt/Dux 8/vimodux.exe\" a%%b"},
    };
    for (const Case &c : cases) {
        vimo::DesktopEntry entry;
        entry.target = c.target;
        entry.arguments = c.args;
        EXPECT_EQ(vimo::desktopEntryExec(entry), c.exec) << c.args.toStdString();
    }
}

TEST(DesktopEntryTest, WritesAnExecutableLauncherAndEscapesValues)
{
    // With the runner variable unset, the .exe target goes through xdg-open, unlike the last case
    // above.
    const vimo::ScopedEnv noRunner("VIMO_WINDOWS_RUNNER");
    QTemporaryDir dir;
    vimo::DesktopEntry entry;
    entry.name = "Dux 8";
    // The line feed must come out as "\n" and the backslash as "\\" in the file.
    entry.comment = "rad1\nrad2 C:\\x";
    entry.target = "/opt/x/vimodux.exe";
    entry.workingDir = "/opt/x";
    const QString file = dir.filePath("Dux 8.desktop");
    ASSERT_TRUE(vimo::writeDesktopEntry(file, entry));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nName=Dux 8\n"));
    EXPECT_TRUE(text.contains("\nComment=rad1\\nrad2 C:\\\\x\n"));
    EXPECT_TRUE(text.contains("\nExec=xdg-open /opt/x/vimodux.exe\n"));
    EXPECT_TRUE(text.contains("\nPath=/opt/x\n"));
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    EXPECT_FALSE(vimo::writeDesktopEntry(dir.filePath("no/such/folder/x.desktop"), entry));
}

TEST(ShellFilesTest, DeleteMatchingHonoursMaskAndFolders)
{
    QTemporaryDir dir;
    // Creating the parent folders first means "sub.tmp/inner.txt" makes a folder whose own name
    // matches *.tmp.
    auto touch = [&](const QString &name) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
    };
    touch("a.tmp");
    touch("b.txt");
    touch("noext");
    touch("sub.tmp/inner.txt");
    touch("sub/c.tmp");

    // A folder that does not exist counts as success.
    EXPECT_TRUE(vimo::deleteMatching(dir.filePath("missing"), "*.*", false, true));
    // With the last flag false, only matching files in the top folder go. The folder sub.tmp
    // matches the mask yet stays, and sub/c.tmp is never reached.
    EXPECT_TRUE(vimo::deleteMatching(dir.path(), "*.tmp", false, false));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.tmp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("sub.tmp/inner.txt")));  // folders stay without the flag
    EXPECT_TRUE(QFile::exists(dir.filePath("sub/c.tmp")));          // no descent either

    // The check for an empty folder shows that "*.*" also matches "noext", a name without a dot,
    // and that with the flag on, folders go together with their contents.
    EXPECT_TRUE(vimo::deleteMatching(dir.path(), "*.*", false, true));
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(ShellExecute, AnInstalledHandlerTakesOverUntilRemoved)
{
    QTemporaryDir dir;
    QStringList seen;
    // The previous handler is returned and must be put back below. Otherwise later calls would
    // reach this lambda, whose captured locals are gone once the test ends.
    const auto previous = vimo::setShellExecuteHandler(
        [&](const QString &file, const QString &params, const QString &folder, vimo::ShellVerb) {
            seen << file << params << folder;
            // shellExecute passes this value back unchanged.
            return 33;
        });
    // A file that does not exist still reaches the handler: nothing is looked at first.
    EXPECT_EQ(vimo::shellExecute(dir.filePath("setup.exe"), "/S", "", vimo::ShellVerb::Open), 33);
    EXPECT_EQ(seen, QStringList({dir.filePath("setup.exe"), "/S", ""}));
    vimo::setShellExecuteHandler(previous);
    // Once the previous handler is restored, the lambda sees no more calls, so seen keeps its
    // three entries.
    EXPECT_EQ(vimo::shellExecute(dir.filePath("setup.exe"), "", ""), vimo::ShellCode::FileNotFound);
    EXPECT_EQ(seen.size(), 3);
}

}  // namespace

#include "ShellExecuteTest.moc"
