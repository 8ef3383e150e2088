#include "platform/ui/BusyWait.h"

#include "platform/odbc/OdbcConnection.h"
#include "platform/tasks/Synchronize.h"
#include "platform/ui/ScreenCursor.h"
#include "tests/support/FakeTdsServer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace vimo;

namespace {

const QEvent::Type kOwnMessage = QEvent::Type(QEvent::User + 7);

// A window that notes what reached it, and whether the main thread was waiting then.
class WatchedWidget : public QWidget {
public:
    QStringList log;

protected:
    bool event(QEvent *e) override
    {
        const QString when = BusyWait::isWaiting() ? QStringLiteral(" while waiting") : QString();
        if (e->type() == QEvent::Paint)
            log << QStringLiteral("paint") + when
                       + (screenCursor() == Qt::WaitCursor ? QStringLiteral(", busy cursor") : QString());
        else if (e->type() == QEvent::KeyPress)
            log << QStringLiteral("key ") + static_cast<QKeyEvent *>(e)->text() + when;
        else if (e->type() == kOwnMessage)
            log << QStringLiteral("own message") + when;
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {}
    void closeEvent(QCloseEvent *) override
    {
        log << QStringLiteral("close") + (BusyWait::isWaiting() ? QStringLiteral(" while waiting") : QString());
    }
};

void deliverPending()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(BusyWait, ResultsAndErrorsComeBackUnchangedFromTheWorker)
{
    QThread *main = QThread::currentThread();
    QThread *ranOn = nullptr;
    EXPECT_EQ(BusyWait::run([&] {
                  ranOn = QThread::currentThread();
                  return QStringLiteral("answer");
              }),
              QStringLiteral("answer"));
    EXPECT_NE(ranOn, main) << "the driver work must leave the main thread";

    try {
        BusyWait::run([] { throw OdbcError(QStringLiteral("28000"), 18456, QStringLiteral("Login failed")); });
        ADD_FAILURE() << "the error was lost";
    } catch (const OdbcError &e) {
        EXPECT_EQ(e.records(), DbDiagRecords({{QStringLiteral("28000"), 18456, QStringLiteral("Login failed")}}));
        EXPECT_EQ(e.kind(), DbErrorKind::UserPasswordInvalid);
    }
    EXPECT_THROW(BusyWait::run([] { throw std::length_error("too long"); }), std::length_error);
    EXPECT_EQ(screenCursor(), Qt::ArrowCursor);

    // Off the main thread there is no window to keep alive: the work runs in place.
    std::thread other([&] {
        BusyWait::run([&] { ranOn = QThread::currentThread(); });
        EXPECT_EQ(ranOn, QThread::currentThread());
    });
    other.join();
}

// A server that accepts and never answers, through the real FreeTDS driver: the window keeps
// painting with the busy cursor and the wait's own timer keeps firing, while the application's
// own posted events and its timers wait, and the user's input is ignored; the driver's error
// arrives as before.
TEST(BusyWait, SilentServerLeavesTheWindowPaintingIgnoresInputAndHoldsOwnEventsBack)
{
    FakeTdsServer server;
    server.staySilent();
    OdbcDriverProfile::setSqlServerDriver(QStringLiteral("FreeTDS"));
    OdbcConnection connection;
    connection.params() = ConnectionParams::fromStrings(
        {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=") + server.serverParam(),
         QStringLiteral("User_Name=sa"), QStringLiteral("Password=x"), QStringLiteral("Encrypt=No"),
         QStringLiteral("LoginTimeout=1")});

    WatchedWidget window;
    window.show();
    deliverPending();
    window.log.clear();
    setScreenCursor(Qt::PointingHandCursor);
    QTimer ownTimer;
    ownTimer.setSingleShot(true);
    QObject::connect(&ownTimer, &QTimer::timeout, &window, [&] {
        window.log << (BusyWait::isWaiting() ? QStringLiteral("timer while waiting") : QStringLiteral("timer"));
    });
    int waitTicks = 0;
    QTimer waitTimer;
    BusyWait::keepRunningDuringWaits(&waitTimer);
    QObject::connect(&waitTimer, &QTimer::timeout, [&] {
        ++waitTicks;
        if (waitTicks == 1)
            window.update();
        if (waitTicks == 2)
            window.windowHandle()->close();  // the user closes the window by its title bar
    });

    window.update();
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    QCoreApplication::postEvent(&window, new QEvent(kOwnMessage));
    ownTimer.start(0);
    waitTimer.start(20);
    try {
        connection.open();
        ADD_FAILURE() << "a silent server accepted the login";
    } catch (const OdbcError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ServerGone) << e.Message().toStdString();
        EXPECT_TRUE(e.hasSqlState(QStringLiteral("HYT00"))) << e.Message().toStdString();
    }
    waitTimer.stop();
    OdbcDriverProfile::setSqlServerDriver(QString());

    EXPECT_GT(waitTicks, 0);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(screenCursor(), Qt::PointingHandCursor);
    EXPECT_TRUE(window.log.contains(QStringLiteral("paint while waiting, busy cursor"))) << window.log.join(", ").toStdString();
    deliverPending();
    window.log.removeAll(QStringLiteral("paint while waiting, busy cursor"));
    window.log.removeAll(QStringLiteral("paint"));
    // A window that does not watch for closes refuses a title-bar close while busy: not carried
    // out later either, in the middle of whatever the caller does next.
    EXPECT_EQ(window.log.join(QStringLiteral(", ")).toStdString(), "own message, timer");
    EXPECT_TRUE(window.isVisible());
    setScreenCursor(Qt::ArrowCursor);
}

TEST(BusyWait, MainThreadWorkAskedForDuringAWaitRunsAfterIt)
{
    QStringList log;
    // Asked for by the wait's own work: it is what the wait waits for, so it runs at once.
    BusyWait::run([&] {
        synchronize([&] { log << (BusyWait::isWaiting() ? QStringLiteral("wait's own, during") : QStringLiteral("wait's own, after")); });
    });
    // Asked for by anything else while the main thread waits: after the wait, from the loop.
    QTimer tick;
    BusyWait::keepRunningDuringWaits(&tick);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        tick.stop();
        BusyWait::whenNotWaiting([&] { log << (BusyWait::isWaiting() ? QStringLiteral("other, during") : QStringLiteral("other, after")); });
    });
    tick.start(0);
    BusyWait::until([&] { return !tick.isActive(); });
    log << QStringLiteral("wait over");
    deliverPending();
    BusyWait::whenNotWaiting([&] { log << QStringLiteral("no wait, at once"); });
    EXPECT_EQ(log.join(QStringLiteral(", ")).toStdString(),
              "wait's own, during, wait over, other, after, no wait, at once");
}

}  // namespace
