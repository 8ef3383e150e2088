#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

// The press that begins a busy span, made and let go with a real mouse on a real X server with a
// window manager: offscreen test input never goes through X's pointer grab, nor through a
// dialog that blocks the window while the button is let go.

namespace {

using vimo::XSession;

class BusySpanUnderXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = XSession::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        FSession = std::make_unique<XSession>();
        ASSERT_TRUE(FSession->isUp());
        FProbe = &FSession->start(QStringLiteral(VIMO_BUSY_SPAN_PROBE));
        const QStringList where = AwaitLine(QStringLiteral("save ")).split(QLatin1Char(' '));
        ASSERT_EQ(where.size(), 6) << "the probe's window never showed";
        FSave = where.mid(1, 2);
        FInfo = where.mid(4, 2);
    }

    // The next line the probe prints that starts with APrefix; what it printed on the way is kept.
    // Empty once the bound passes, or as soon as the probe has ended and all it printed is read.
    QString AwaitLine(const QString &APrefix)
    {
        const QDeadlineTimer bound(XSession::kBoundMs);
        while (!bound.hasExpired()) {
            while (FProbe->canReadLine()) {
                const QString line = QString::fromUtf8(FProbe->readLine()).trimmed();
                FPrinted << line;
                if (line.startsWith(APrefix))
                    return line;
            }
            if (!FProbe->waitForReadyRead(100) && FProbe->state() == QProcess::NotRunning && !FProbe->canReadLine())
                break;
        }
        return {};
    }

    void Tell(const char *ACommand)
    {
        FProbe->write(QByteArray(ACommand) + '\n');
        FProbe->waitForBytesWritten(XSession::kBoundMs);
    }

    void Mouse(const QString &AWhat, const QStringList &AAt = {})
    {
        if (!AAt.isEmpty())
            FSession->xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), AAt[0], AAt[1]});
        if (!AWhat.isEmpty())
            FSession->xdotool({AWhat, QStringLiteral("1")});
    }

    // Ends the probe and gives back all it printed.
    QString Report()
    {
        AwaitLine(QStringLiteral("span over"));
        // Moves the pointer over the label: a window that still takes a widget for pressed
        // does not let it hover.
        Mouse({}, {QString::number(FInfo[0].toInt() + 3), FInfo[1]});
        Mouse({}, FInfo);
        AwaitLine(QStringLiteral("hover"));
        Tell("report");
        AwaitLine(QStringLiteral("down="));
        return FPrinted.join(QLatin1Char(','));
    }

    std::unique_ptr<XSession> FSession;
    QProcess *FProbe = nullptr;
    QStringList FSave;
    QStringList FInfo;
    QStringList FPrinted;
};

// Let go over the label that acts on a release: the button is released off itself and clicks
// nothing, the label does nothing, and the window hovers again.
TEST_F(BusySpanUnderXTest, LetGoOverAnotherWidgetClicksNothing)
{
    Mouse(QStringLiteral("mousedown"), FSave);
    ASSERT_FALSE(AwaitLine(QStringLiteral("span begun")).isEmpty());
    Mouse(QStringLiteral("mouseup"), FInfo);
    Tell("end");
    const QString printed = Report();
    EXPECT_FALSE(printed.contains(QStringLiteral("info released"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("clicked"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("hover"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("down=0"))) << printed.toStdString();
}

// Let go on the button while a dialog of the span is up: the click completes once after the
// span, and the button is up.
TEST_F(BusySpanUnderXTest, LetGoWhileADialogIsUpCompletesTheClickOnce)
{
    Mouse(QStringLiteral("mousedown"), FSave);
    ASSERT_FALSE(AwaitLine(QStringLiteral("span begun")).isEmpty());
    Tell("dialog");
    ASSERT_FALSE(AwaitLine(QStringLiteral("dialog up")).isEmpty());
    Mouse(QStringLiteral("mouseup"));
    FSession->xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), QStringLiteral("^Avsluta$"), QStringLiteral("windowactivate"),
                       QStringLiteral("--sync")});
    FSession->xdotool({QStringLiteral("key"), QStringLiteral("n")});
    ASSERT_FALSE(AwaitLine(QStringLiteral("dialog gone")).isEmpty());
    Tell("end");
    const QString printed = Report();
    EXPECT_EQ(printed.count(QStringLiteral("clicked")), 1) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("down=0"))) << printed.toStdString();
}

}  // namespace
