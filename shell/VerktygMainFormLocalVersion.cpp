// The main window's commands for this computer's version: the local update with the tool's own
// restart, the version rows, news, the file list of a version and the update instructions.

#include "shell/VerktygMainForm.h"

#include <QAction>
#include <QLabel>

void TMainForm::SetProgFunctions(std::shared_ptr<IProgFunctions> AValue)
{
    FProgFunctions = std::move(AValue);
}

void TMainForm::BindLocalVersionCommands()
{
    BindNotYetAvailable({FetchLocalFilesAction, SeeNewsAction, PickUpdateVersionUpdatesAction,
                         UpdateInstrAction});
    connect(UpdateInfoLabel, &QLabel::linkActivated, UpdateInstrAction, &QAction::trigger);
}
