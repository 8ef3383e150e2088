// A program of its own for the application backstop: it needs a GuardedApplication, and a test
// binary already owns its QApplication. Prints what reached the application's exception handler.
#include "platform/app/ActionGuard.h"
#include "platform/app/GuardedApplication.h"
#include "platform/core/Exception.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// An object whose event handler lets an exception escape, as an unguarded handler would.
class Throwing : public QObject {
public:
    explicit Throwing(bool abort) : FAbort(abort) {}
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (FAbort)
            vimo::Abort();
        throw vimo::Exception(QStringLiteral("unguarded failure"));
    }

private:
    bool FAbort;
};

}  // namespace

int main(int argc, char **argv)
{
    vimo::GuardedApplication app(argc, argv);
    vimo::setApplicationExceptionHandler([](const std::exception &e) {
        const auto *own = dynamic_cast<const vimo::Exception *>(&e);
        std::printf("handled: %s\n", own ? qPrintable(own->Message()) : e.what());
        std::fflush(stdout);
    });
    Throwing aborting(true), failing(false);
    QCoreApplication::postEvent(&aborting, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QTimer::singleShot(0, &app, [] {
        std::printf("loop still running\n");
        QCoreApplication::quit();
    });
    return app.exec();
}
