// The main window as the tool starts it (its lock, the signal set-up, the window wired to it),
// with the local copy started at once and held at a gate the test owns: a copy that takes as long
// as the test wants. The real tool cannot be made to wait so: its copy reads the files database.
//
// The environment's VIMO_LOCAL_COPY_FOLDER names a folder of the test's (the window, started as
// the tool is, takes no argument that is not one of its parameters), holding
//   gate     a FIFO; the copy goes on once a byte arrives in it
//   copying  written when the copy waits at the gate: the probe's process id
//   program  the copied file, written whole once the gate has opened
//   setup    written by the set-up that follows the copy
#include "tests/shell/MainFormTestSupport.h"

#include "foundation/VimoWinUtils.h"
#include "platform/app/DisplayLoss.h"
#include "platform/app/EndSignals.h"
#include "platform/app/GuardedApplication.h"
#include "shell/VerktygMainForm.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

class GatedProgFunctions : public IProgFunctions {
public:
    explicit GatedProgFunctions(QString AFolder) : FFolder(std::move(AFolder)) {}

    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &AEvent) override
    {
        AEvent(QStringLiteral("VimoDux program"));
        WaitAtGate();
        // Written to the terminal the tool was started from, which may have gone meanwhile.
        std::printf("copying VimoDux program\n");
        std::fflush(stdout);
        std::fprintf(stderr, "copying VimoDux program\n");
        QSaveFile copied(FFolder + QStringLiteral("/program"));
        if (copied.open(QIODevice::WriteOnly)) {
            copied.write("the whole program");
            copied.commit();
        }
        AEvent(QStringLiteral("Rapporter"));
        TLocalCopyingResult result;
        result.Count = 1;
        return result;
    }
    void ExecuteWithoutUI(const TAutoUpdateSet &) override {}
    void CheckLocalSetup() override
    {
        QSaveFile done(FFolder + QStringLiteral("/setup"));
        if (done.open(QIODevice::WriteOnly))
            done.commit();
    }

private:
    // The wait of a copy that reads from elsewhere, on the thread the copy runs on, while the
    // window waits for it as it waits for the real copy.
    void WaitAtGate()
    {
        const QByteArray gatePath = QFile::encodeName(FFolder + QStringLiteral("/gate"));
        const int gate = ::open(gatePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QEventLoop loop;
        QSocketNotifier opened(gate, QSocketNotifier::Read);
        QObject::connect(&opened, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QSaveFile marker(FFolder + QStringLiteral("/copying"));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(qint64(::getpid())));
            marker.commit();
        }
        if (gate >= 0)
            loop.exec();
        ::close(gate);
    }

    QString FFolder;
};

}  // namespace

int main(int argc, char **argv)
{
    const QString folder = qEnvironmentVariable("VIMO_LOCAL_COPY_FOLDER");
    if (folder.isEmpty())
        return 2;
    vimo::GuardedApplication app(argc, argv);
    vimo::EndSignals::install();
    vimo::DisplayLoss::install();
    TVimoWinUtils::CheckUniqueApp(QStringLiteral("Vimo_DUX_Verktyg"));
    const OfflineWebPages offline;
    auto dm = std::make_shared<TestMsSqlDm>();
    auto form = std::make_unique<TMainForm>();
    form->SetMsSqlDM(dm);
    form->SetMsSqlUtils(std::make_shared<TestMsSqlUtils>(dm));
    form->SetProgFunctions(std::make_shared<GatedProgFunctions>(folder));
    vimo::EndSignals::setEndHandler([window = form.get()] { window->EndOnRequest(); });
    vimo::DisplayLoss::setHandler([window = form.get()] { window->FinishWorkWithoutDisplay(); });
    form->show();
    QTimer::singleShot(0, form->FetchLocalFilesAction, &QAction::trigger);
    const int exitCode = app.exec();
    vimo::EndSignals::setEndHandler({});
    vimo::DisplayLoss::setHandler({});
    return exitCode;
}
