// The main window's maintenance commands: verifications, base data, logins, labs, add-ons,
// folders, help, remote control, the script log and the hidden functions.

#include "shell/VerktygMainForm.h"

#include <QAction>

void TMainForm::BindMaintenanceCommands()
{
    BindNotYetAvailable({InstallExternalsAction, RemoteControlAction, ChangeProgramFilesPathAction,
                         ChangeReportFilesPathAction, UnlockAdminAction, CheckAllClinicsAction,
                         DatabaseManagerAction, ViewScriptLogAction, VerifyDbUserAction,
                         ChangeLoginAction, ChangeDefaultLoginAction, VerifyFileDbAction,
                         HelpAction, LabsAction, actVerifyCommonDb});
}
