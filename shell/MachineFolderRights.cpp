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
const char *const SRightsRefusedInstr = "Lösenordet godtogs inte eller frågan stängdes";
const char *const SRightsRefusedText =
    "Vimo Verktyg fick inte administratörsrättigheter. Det skriver i mappar som hela datorn "
    "delar och får inte skriva i:\r%s\r\r"
    "Försök igen: starta det från menyn eller med kommandot vimoduxverktyg och ange "
    "administratörens lösenord.";
// Both lines hand root the user's display and nothing else of the user's environment: a plain
// su keeps it all (the user's Qt plugin folder, PATH, session bus address) for root's process.
// sudo serves where root has no password of its own. Each line starts with the cookie prefix
// (%1:s) the session needs.
const char *const SRightsUnaskedInstr = "Ingenting kunde fråga efter administratörens lösenord";
const char *const SRightsUnaskedText =
    "Datorn har ingen polkit-agent i den här sessionen, eller inget pkexec. Vimo Verktyg "
    "skriver i mappar som hela datorn delar och får inte skriva i:\r%s\r\r"
    "Starta det som root i ett terminalfönster på skrivbordet, med roots lösenord:\r"
    "%1:ssu -l -w DISPLAY,XAUTHORITY -c vimoduxverktyg\r"
    "eller, som administratör med rätt att använda sudo, med ditt eget lösenord:\r"
    "%1:ssudo vimoduxverktyg";
// A session that names no cookie file (as after startx) keeps the display's cookie in
// ~/.Xauthority, where X programs look by default; root would look in its own home instead and
// be refused by the display. $HOME is left for the user's shell to expand, which also keeps a
// home whose name has spaces in one word. On a display that wants no cookie, a file that does
// not exist changes nothing.
const char *const SCookieFromHome = "XAUTHORITY=$HOME/.Xauthority ";

struct RightsMessage {
    const char *instruction;
    const char *text;
};

// The vimoduxverktyg command names why it starts the tool without rights (VIMO_ELEVATION);
// started any other way, nobody asked.
RightsMessage MessageForElevation()
{
    const QString elevation = qEnvironmentVariable("VIMO_ELEVATION");
    if (elevation == QLatin1String("refused"))
        return {SRightsRefusedInstr, SRightsRefusedText};
    if (elevation == QLatin1String("unavailable"))
        return {SRightsUnaskedInstr, SRightsUnaskedText};
    return {SNeedsRightsInstr, SNeedsRightsText};
}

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

// What the lines of the window need before them in the session the tool runs in: it runs there
// as the user who will type them.
QString CookiePrefix()
{
    return qEnvironmentVariableIsSet("XAUTHORITY") ? QString() : QString::fromLatin1(SCookieFromHome);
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
    const RightsMessage message = MessageForElevation();
    TVimoDlgs::ShowWarningDialog(ApplicationTitle(), QString::fromUtf8(message.instruction),
                                 vimo::Format(QString::fromUtf8(message.text),
                                              unwritable.join(QLatin1Char('\r')), CookiePrefix()),
                                 QString());
    return false;
}
