#include "shell/VerktygMainForm.h"

#include "platform/app/ActionGuard.h"
#include "shell/SplashForm.h"

#include <QFont>

TMainForm::TMainForm(QWidget *AParent)
    : QMainWindow(AParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("VimoDUX Verktyg"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The window listens for as long as it lives; a listener left behind a destroyed window
    // would be called on freed memory by the next message.
    for (auto id : FSubscriptions)
        vimo::MessageManager::defaultManager().unsubscribe(id);
}

void TMainForm::SetProgramSettings(std::shared_ptr<IProgramSettings> AValue)
{
    // The About tab shows the program and report folders from here once it exists.
    FAdminSettings = std::move(AValue);
}

void TMainForm::FormCreate()
{
    FVerifyCommonDb = false;
    FDbErrors.clear();
    SetupMessaging();
}

void TMainForm::SetupMessaging()
{
    auto &manager = vimo::MessageManager::defaultManager();
    FSubscriptions.push_back(manager.subscribe<vimo::IntegerMessage>(
        [this](QObject *, const vimo::IntegerMessage &AMessage) {
            HandleIntegerMessage(AMessage.Value());
        }));
}

void TMainForm::HandleIntegerMessage(int AValue)
{
    // Other values belong to other listeners (and the connection messages to later commands).
    if (AValue == 1)
        TSplashForm::HideSplash();
}

void TMainForm::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    if (FShownOnce)
        return;
    FShownOnce = true;
    vimo::guarded([this] { FormShow(); })();
}

void TMainForm::FormShow()
{
    // Message 1 ends the splash whether or not the start-up work below succeeded; an error
    // then goes on to the application's error handler.
    auto publishShown = [this] {
        vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(this, 1);
    };
    try {
        ConnectOnFirstShow();
    } catch (...) {
        publishShown();
        throw;
    }
    publishShown();
}

void TMainForm::ConnectOnFirstShow()
{
    // The stored server name and the first connection of the main connection come here with
    // the database tab and its services.
}
