#pragma once

// The main window over the real services of the version update, with SQL Server replaced by
// the scripted session: labs with their dbu tables and customer numbers, the upgrade steps and
// scripts served by the loopback download server as cabinets, the files database in SQLite and
// the message server in ActiveMQ.

#include "shell/VerktygMainForm.h"

#include "tests/shell/MainFormTestSupport.h"
#include "tests/support/DownloadServerFixture.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlSession.h"

#include <QMap>
#include <QPair>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUuid>

#include <climits>
#include <memory>
#include <vector>

#include <string>

class ICloudFileTransfer;

// Lines as one text, one a line, so that a failing comparison reads as the log does.
inline std::string Lines(const QStringList &ALines)
{
    return ALines.join(QLatin1Char('\n')).toStdString();
}

class VersionUpdateRig {
public:
    void SetUpRig();
    void TearDownRig();

    // A lab on the server: its customer number, the steps its dbu table lists already, the
    // steps that fail on its database (number -> server message) and, when not empty, the
    // server message with which re-creating its views fails.
    void AddLab(const QString &AName, const QString &ADbName, int ACustomerNr, const QList<int> &AApplied = {},
                const QMap<int, QString> &AFailingSteps = {}, const QString &ACreateError = QString());
    void RemoveLabs();
    // The step, on that database, signals AStarted and waits for AMayEnd.
    void HoldStep(const QString &ADbName, int AStep, QSemaphore &AStarted, QSemaphore &AMayEnd);
    // Once that lab's views are re-created, the next connect of the main connection fails.
    void FailReconnectAfter(const QString &ADbName);
    // The first ATimes questions for connected computers find these (computer, login) pairs.
    void ConnectedComputers(const QList<QPair<QString, QString>> &ARows, int ATimes = INT_MAX);
    void UseUnreachableMessageServer();
    // Reading that lab from the register raises from now on (the lab list of a run cannot be
    // built).
    void BreakLabInfo(const QString &ADbName);
    // The served version is in the files database before the command runs.
    void DownloadBeforehand();

    // Clicks "Uppdatera version" and waits for the command and its background run to end.
    void RunCommand();
    void WaitForRun();
    void ClickResultPicture();
    // A picture of the window on the tab "Din server", for the reviewer (build/test-output).
    void SavePicture(const QString &AName);

    QStringList Log() const;
    QList<int> Applied(const QString &ADbName);
    int StatementsIn(const QString &ADbName);
    QList<int> FilesInDb();
    // The KWD103 report that reached the message server for this customer number.
    void ExpectReport(int ACustomerNr, bool ASuccess);
    vimo::FakeMsSqlSession &Session() { return *FSession; }

    std::shared_ptr<vimo::ScriptedDialogPresenter> Dialogs;
    std::unique_ptr<CapturedErrors> Errors;
    std::unique_ptr<TMainForm> Form;
    DownloadServerFixture Server;

private:
    void ServeVersion();
    void ScriptSession();
    void CreateServices();

    std::unique_ptr<vimo::DuxSettingsFile> FFile;
    QTemporaryDir FTmp;
    QString FFilesDb;
    std::shared_ptr<vimo::FakeMsSqlSession> FSession = std::make_shared<vimo::FakeMsSqlSession>();
    std::unique_ptr<vimo::FakeLabsTable> FLabs;
    std::unique_ptr<vimo::ScopedDialogPresenter> FDialogScope;
    std::shared_ptr<ICloudFileTransfer> FCloud;
    // The services outlive the window, as the container's singletons do in the tool: closing
    // the main connection lets the event loop run, which must not reach a half-destroyed window.
    std::vector<std::shared_ptr<void>> FServices;
    vimo::MessageManager::SubscriptionId FFilesDefSubscription = 0;

    QMap<QString, QMap<int, QString>> FFailingSteps;  // database -> step -> message
    QMap<QString, QString> FCreateErrors;             // database -> message
    QStringList FFailReconnectAfter;
    QMap<QString, QPair<QSemaphore *, QSemaphore *>> FHeld;  // "db/step" -> started, may end
    QList<QPair<QString, QString>> FConnected;
    int FConnectedTimes = 0;
    std::shared_ptr<QStringList> FBrokenLabs = std::make_shared<QStringList>();
    // A queue of this rig's own, so that reports of earlier tests are not read as its own.
    QString FQueueTemplate = QStringLiteral("VimoKom.%1.%s").arg(QUuid::createUuid().toString(QUuid::Id128));
};
