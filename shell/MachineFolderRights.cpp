#include "shell/MachineFolderRights.h"

#include "foundation/ShellUtils.h"
#include "foundation/VimoDlgs.h"
#include "foundation/VimoKnownFolders.h"
#include "platform/core/Format.h"
#include "platform/folders/FolderAccess.h"
#include "platform/folders/Paths.h"
#include "shell/VimoDuxVerktygMain.h"

namespace {

const char *const SNeedsRightsInstr = "Vimo Verktyg behöver administratörsrättigheter";
const char *const SNeedsRightsText =
    "Verktyget skriver i mappar som hela datorn delar och får inte skriva i:\r%s\r\r"
    "Starta det från menyn eller med kommandot vimoduxverktyg och ange administratörens "
    "lösenord när det efterfrågas.";

// The maker's folder below program data and program files holds everything the tool writes
// there; the all-users desktop gets the Dux programs' entries.
QStringList MachineFolders()
{
    return {
        TShellUtilObj::GetProgramDataPath() + QStringLiteral("Kestrova"),
        TShellUtilObj::GetProgramPath() + QStringLiteral("Kestrova"),
        vimo::excludeTrailingDelimiter(
            TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::PublicDesktop)),
    };
}

}  // namespace

QStringList UnwritableMachineFolders()
{
    QStringList unwritable;
    for (const QString &folder : MachineFolders()) {
        if (!vimo::canWriteFolder(folder))
            unwritable << folder;
    }
    return unwritable;
}

bool CheckMachineFolderRights()
{
    const QStringList unwritable = UnwritableMachineFolders();
    if (unwritable.isEmpty())
        return true;
    TVimoDlgs::ShowWarningDialog(ApplicationTitle(), QString::fromUtf8(SNeedsRightsInstr),
                                 vimo::Format(QString::fromUtf8(SNeedsRightsText),
                                              unwritable.join(QLatin1Char('\r'))),
                                 QString());
    return false;
}
