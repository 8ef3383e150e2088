// The main window's "Uppdatera version": download of a new version into the files database, the
// report to the message server and the background upgrade run over every lab.

#include "shell/VerktygMainForm.h"

#include <QAction>

void TMainForm::BindVersionUpdateCommands()
{
    BindNotYetAvailable({UpdateVersionAction});
}
