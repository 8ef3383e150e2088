#include "foundation/RSUtils.h"
#include "tests/support/DesktopOpenings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void WriteClient(const QString &AFolder, bool AExecutable)
{
    QFile file(AFolder + "/TeamViewerQS.exe");
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\ntouch \"$0.started\"\n");
    file.close();
    if (AExecutable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

TEST(RSUtilsTest, StartsTheClientFromTheProgramFolderAndOpensNoPage)
{
    QTemporaryDir dir;
    WriteClient(dir.path(), true);
    vimo::DesktopOpenings browser({"http", "https", "file"});
    EXPECT_TRUE(TRSUtils::RunRemoteSupportExe(dir.path()));
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir.filePath("TeamViewerQS.exe.started")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(dir.filePath("TeamViewerQS.exe.started")));
    EXPECT_TRUE(browser.urls.isEmpty());
}

// Run as root with nobody to open it for, the page's address is shown to copy instead, and the
// launcher does not claim it started anything.
TEST(RSUtilsTest, MissingClientOpensTheRemoteSupportPage)
{
    QTemporaryDir dir;
    vimo::DesktopOpenings browser({"http", "https", "file"});
    if (!browser.ready())
        GTEST_SKIP() << "the login uid of this root run cannot be cleared";
    EXPECT_NE(TRSUtils::RunRemoteSupportExe(dir.path()), browser.asRoot());
    EXPECT_NE(TRSUtils::RunRemoteSupportExe(QString()), browser.asRoot());  // none beside the test program either
    ASSERT_EQ(browser.urls.size(), 2);
    EXPECT_EQ(browser.urls[0].path(), "/fjarrstyrning");
    EXPECT_EQ(browser.urls[0].scheme(), "http");
}

TEST(RSUtilsTest, ClientThatCannotStartIsNotReportedAsStarted)
{
    QTemporaryDir dir;
    WriteClient(dir.path(), false);  // a Windows program this machine cannot run
    vimo::DesktopOpenings browser({"http", "https", "file"});
    if (!browser.ready())
        GTEST_SKIP() << "the login uid of this root run cannot be cleared";
    const bool started = TRSUtils::RunRemoteSupportExe(dir.path());
    // Opening it as a document goes to the desktop, never to the web page.
    for (const QUrl &url : browser.urls)
        EXPECT_NE(url.path(), "/fjarrstyrning");
    EXPECT_EQ(started, !browser.asRoot() && !browser.urls.isEmpty());
}

}  // namespace

