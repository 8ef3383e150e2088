/*
 * Tests that showHelpContents starts the program named by VIMO_HELP_VIEWER, passing it the quoted
 * help file through a replaceable shell-execute handler. It also checks that a missing file, a
 * viewer not found on the path, or a failed start each raise an Exception with its own Swedish
 * message.
 */
#include "platform/shell/HelpViewer.h"

#include "platform/core/Exception.h"
#include "platform/shell/ShellExecute.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the raised message, or an empty string when the help was shown.
QString ErrorOf(const QString &AHelpFile)
{
    try {
        vimo::showHelpContents(AHelpFile);
    } catch (const vimo::Exception &e) {
        return e.Message();
    }
    return QString();
}

TEST(HelpViewer, StartsTheConfiguredViewerWithTheFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString help = dir.filePath("Vimo Verktyg.chm");
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList started;
    // The handler is replaced so nothing is really started, and its return value 42 counts as
    // success. The previous handler is kept so it can be restored at the end.
    const auto previous = vimo::setShellExecuteHandler(
        [&](const QString &AFile, const QString &AParams, const QString &, vimo::ShellVerb) {
            started << AFile << AParams;
            return 42;
        });

    qputenv("VIMO_HELP_VIEWER", "/usr/bin/helpviewer");
    EXPECT_EQ(ErrorOf(help), QString());
    // The file name contains a space, which is why it is passed inside double quotes.
    EXPECT_EQ(started, QStringList({"/usr/bin/helpviewer", "\"" + help + "\""}));

    EXPECT_TRUE(ErrorOf(QString()).startsWith("Hjälpfilen finns inte"));
    EXPECT_TRUE(ErrorOf(dir.filePath("saknas.chm")).contains("saknas.chm"));

    qputenv("VIMO_HELP_VIEWER", "no-such-help-viewer-on-path");
    EXPECT_TRUE(ErrorOf(help).startsWith("Det finns inget program som kan visa hjälpfilen"));
    // A viewer that cannot be found is refused before the handler is reached, so the list still
    // has only the first start's two entries.
    EXPECT_EQ(started.size(), 2);

    qputenv("VIMO_HELP_VIEWER", "/usr/bin/helpviewer");
    // This handler's FileNotFound code is what makes the start fail with the "could not be shown"
    // message.
    vimo::setShellExecuteHandler([](const QString &, const QString &, const QString &, vimo::ShellVerb) {
        return vimo::ShellCode::FileNotFound;
    });
    EXPECT_TRUE(ErrorOf(help).startsWith("Hjälpen kunde inte visas"));

    vimo::setShellExecuteHandler(previous);
    qunsetenv("VIMO_HELP_VIEWER");
}

}  // namespace
