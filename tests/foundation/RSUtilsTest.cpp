#include "foundation/RSUtils.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Stands in for the browser: records the addresses the launcher opens.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~BrowserCatcher() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> Urls;
public Q_SLOTS:
    void open(const QUrl &url) { Urls << url; }
};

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
    BrowserCatcher browser;
    EXPECT_TRUE(TRSUtils::RunRemoteSupportExe(dir.path()));
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir.filePath("TeamViewerQS.exe.started")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(dir.filePath("TeamViewerQS.exe.started")));
    EXPECT_TRUE(browser.Urls.isEmpty());
}

TEST(RSUtilsTest, MissingClientOpensTheRemoteSupportPage)
{
    QTemporaryDir dir;
    BrowserCatcher browser;
    EXPECT_TRUE(TRSUtils::RunRemoteSupportExe(dir.path()));
    EXPECT_TRUE(TRSUtils::RunRemoteSupportExe(QString()));  // none beside the test program either
    ASSERT_EQ(browser.Urls.size(), 2);
    EXPECT_EQ(browser.Urls[0].path(), "/fjarrstyrning");
    EXPECT_EQ(browser.Urls[0].scheme(), "http");
}

TEST(RSUtilsTest, ClientThatCannotStartIsNotReportedAsStarted)
{
    QTemporaryDir dir;
    WriteClient(dir.path(), false);  // a Windows program this machine cannot run
    BrowserCatcher browser;
    const bool started = TRSUtils::RunRemoteSupportExe(dir.path());
    // Opening it as a document goes to the desktop, never to the web page.
    for (const QUrl &url : browser.Urls)
        EXPECT_NE(url.path(), "/fjarrstyrning");
    EXPECT_EQ(started, !browser.Urls.isEmpty());
}

}  // namespace

#include "RSUtilsTest.moc"
