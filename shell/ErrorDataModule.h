#pragma once

#include "database/InterfacedDM.h"
#include "database/MsSqlExDmIfc.h"

#include <QEvent>

#include <exception>
#include <memory>

class QWidget;
class EFileDatamoduleError;
class EVimoBasException;

namespace vimo {
class OdbcError;
}

// Marker of the application-wide error handler: whoever holds it keeps the handler alive.
class IErrrorHandling {
public:
    virtual ~IErrrorHandling() = default;
};

using IErrrorHandlingPtr = std::shared_ptr<IErrrorHandling>;

// The window message WM_USER+1, posted to the main window after a refused SQL login once a
// dialog login waits in the database module: the window reconnects, and the login step shows
// the login dialog. In Qt it is a posted event of this type (both parameters were 0, so it
// carries nothing).
constexpr int WM_USER_RECONNECT = 1025;
constexpr QEvent::Type WM_USER_RECONNECT_EVENT_TYPE = QEvent::Type(QEvent::User + WM_USER_RECONNECT);

// Receives every error that escapes an action or event handler of the main thread and
// decides what the user sees. From its creation on it is the application's exception handler;
// it lets go of that role when it is destroyed. Main thread only.
class TErrorDataModule : public TdmInterfacedBase, public IErrrorHandling {
public:
    explicit TErrorDataModule(IMsSqlExDmInterfacePtr AData);
    ~TErrorDataModule() override;

    // The application's exception event; an abort passes silently.
    void ApplicationEventsException(const std::exception &E);

    // The window the reconnect event goes to: the application's first top-level main window.
    static QWidget *ApplicationMainWindow();

private:
    void HandleException(const std::exception &E);
    void ShowOwnError(const EVimoBasException &E);
    void PublishFileError(const EFileDatamoduleError &E);
    void HandleNativeError(const vimo::OdbcError &E);
    void HandleOleError(const vimo::OdbcError &E);
    void HandleLoginError();
    static bool IsPasswordError(const vimo::Exception &E);
    static bool IsOleError(const vimo::OdbcError &E);
    void StartDialogLogin();
    void ShowDatabaseError(const vimo::OdbcError &E);
    // What a database error means, in the user's language; the driver's own (English) words
    // go into the dialog's details.
    static QString DatabaseErrorText(const vimo::OdbcError &E);
    void PublishServerGone(const vimo::Exception &E);

    IMsSqlExDmInterfacePtr FDmIfc;
};
