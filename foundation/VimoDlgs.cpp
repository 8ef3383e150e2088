#include "foundation/VimoDlgs.h"

#include "foundation/VimoWinUtils.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"

#include <QCoreApplication>
#include <QWidget>

using vimo::TaskDialogButton;
using vimo::TaskDialogIcon;
using vimo::TaskDialogSpec;

namespace {

const QString kExpandText = QStringLiteral("Mer information");
const QString kCollapseText = QStringLiteral("Stäng");

// The focused form owns the dialog; without one the application does.
void applyOwnerRule(TaskDialogSpec &spec)
{
    QObject *owner = TVimoWinUtils::TryFindOwnerComponent();
    spec.owner = qobject_cast<QWidget *>(owner);
    spec.parentedByApplication = spec.owner.isNull();
}

vimo::TaskDialogOutcome present(const TaskDialogSpec &spec)
{
    return vimo::DialogPresenter::current().present(spec);
}

struct TypeLook {
    QString title;
    TaskDialogIcon icon;
};

TypeLook lookOf(TMsgDlgType AType)
{
    switch (AType) {
    case TMsgDlgType::mtWarning: return {QStringLiteral("Varning"), TaskDialogIcon::Warning};
    case TMsgDlgType::mtError: return {QStringLiteral("Fel"), TaskDialogIcon::Error};
    case TMsgDlgType::mtInformation:
        return {QStringLiteral("Information"), TaskDialogIcon::Information};
    case TMsgDlgType::mtConfirmation:
        return {QStringLiteral("Bekräfta"), TaskDialogIcon::Question};
    }
    return {QString(), TaskDialogIcon::Blank};
}

int showMessage(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                int ADefaultButton, int AHelpCtx, int AX, int AY, const QString &AHelpFile,
                const QString &AContent)
{
    TaskDialogSpec spec;
    applyOwnerRule(spec);
    const TypeLook look = lookOf(AType);
    spec.title = look.title;
    spec.icon = look.icon;
    spec.instruction = AInstr;
    spec.content = AContent;
    spec.commonButtons = AButtons;
    spec.defaultButton = ADefaultButton;
    spec.helpContext = AHelpCtx;
    spec.helpFile = AHelpFile;
    if (AX >= 0 && AY >= 0)
        spec.position = QPoint(AX, AY);
    return present(spec).result;
}

// The common frame of the TVimoTaskDlgs message and question dialogs.
TaskDialogSpec taskDialog(const QString &ATitle, const QString &AInstr, const QString &AMsg,
                          const QString &AExpl)
{
    TaskDialogSpec spec = TVimoTaskDlgs::CreateTaskDialog();
    spec.title = ATitle;
    spec.instruction = AInstr;
    spec.content = AMsg;
    spec.expandedText = AExpl;
    spec.expandControlText = kExpandText;
    spec.collapseControlText = kCollapseText;
    spec.linksActive = true;
    return spec;
}

}  // namespace

int ShowMessageDlgPosHelp(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                          int AHelpCtx, int AX, int AY, const QString &AHelpFile,
                          const QString &AContent)
{
    return showMessage(AInstr, AType, AButtons, mrYes, AHelpCtx, AX, AY, AHelpFile, AContent);
}

int ShowMessageDlg(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                   int AHelpCtx, const QString &AContent)
{
    return ShowMessageDlgPosHelp(AInstr, AType, AButtons, AHelpCtx, -1, -1, QString(), AContent);
}

int ShowMessageDlgPos(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                      int AHelpCtx, int AX, int AY)
{
    return ShowMessageDlgPosHelp(AInstr, AType, AButtons, AHelpCtx, AX, AY, QString(), QString());
}

int ShowInfoMessage(const QString &AText, int AX, int AY)
{
    if (AX == 0 && AY == 0)
        return ShowMessageDlg(AText, TMsgDlgType::mtInformation, TaskDialogButton::Ok, 0);
    return ShowMessageDlgPos(AText, TMsgDlgType::mtInformation, TaskDialogButton::Ok, 0, AX, AY);
}

int ShowInfoMessageText(const QString &AInstr, const QString &AContent)
{
    return ShowMessageDlg(AInstr, TMsgDlgType::mtInformation, TaskDialogButton::Ok, 0, AContent);
}

int AskYesNoDefault(const QString &AInstr, TMsgDlgBtn ADefault, const QString &AContent)
{
    return showMessage(AInstr, TMsgDlgType::mtConfirmation,
                       TaskDialogButton::Yes | TaskDialogButton::No, vimo::resultOf(ADefault), 0,
                       -1, -1, QString(), AContent);
}

int AskYesNoText(const QString &AInstr, const QString &AContent)
{
    return AskYesNoDefault(AInstr, TaskDialogButton::Yes, AContent);
}

bool AskYesNo(const QString &AInstr)
{
    return AskYesNoText(AInstr, QString()) == mrYes;
}

Qt::CursorShape SetHourglassCursor()
{
    const Qt::CursorShape previous = vimo::screenCursor();
    vimo::setScreenCursor(Qt::WaitCursor);
    return previous;
}

void ResetCursor()
{
    vimo::setScreenCursor(Qt::ArrowCursor);
}

// ---- TVimoDlgs

TaskDialogSpec TVimoDlgs::CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                       const QString &AContent, const QString &AExpl,
                                       TTaskDialogIcon AIcon)
{
    TaskDialogSpec spec;
    applyOwnerRule(spec);
    spec.instruction = AInstr;
    spec.content = AContent;
    spec.title = ATitle;
    spec.expandedText = AExpl;
    spec.icon = AIcon;
    return spec;
}

TaskDialogSpec TVimoDlgs::CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                       const QString &AContent, TTaskDialogIcon AIcon)
{
    return CreateAdvDlg(ATitle, AInstr, AContent, QString(), AIcon);
}

TaskDialogSpec TVimoDlgs::CreateOkDlg(const QString &ATitle, const QString &AInstr,
                                      const QString &AContent, const QString &AExpl,
                                      TTaskDialogIcon AIcon)
{
    TaskDialogSpec spec = CreateAdvDlg(ATitle, AInstr, AContent, AExpl, AIcon);
    spec.linksActive = true;
    spec.commonButtons = TaskDialogButton::Ok;
    spec.defaultButton = mrOk;
    return spec;
}

void TVimoDlgs::ShowErrorDlg(const QString &AInstr, const QString &AContent,
                             const QString &AExpl)
{
    present(CreateOkDlg(QStringLiteral("Fel"), AInstr, AContent, AExpl, TaskDialogIcon::Error));
}

void TVimoDlgs::ShowInformationDialog(const QString &ATitle, const QString &AInstr,
                                      const QString &AContent, const QString &AExpl)
{
    present(CreateOkDlg(ATitle, AInstr, AContent, AExpl, TaskDialogIcon::Information));
}

void TVimoDlgs::ShowWarningDialog(const QString &ATitle, const QString &AInstr,
                                  const QString &AContent, const QString &AExpl)
{
    present(CreateOkDlg(ATitle, AInstr, AContent, AExpl, TaskDialogIcon::Warning));
}

bool TVimoDlgs::YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, const QString &AExpl, int ADefBtn,
                              TTaskDialogIcon AIcon)
{
    TaskDialogSpec spec = CreateAdvDlg(ATitle, AInstr, AContent, AExpl, TaskDialogIcon::Question);
    spec.linksActive = true;
    spec.defaultButton = ADefBtn;
    spec.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    spec.icon = AIcon;
    return present(spec).result == mrYes;
}

bool TVimoDlgs::YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, int ADefBtn, TTaskDialogIcon AIcon)
{
    return YesQuestionEx(ATitle, AInstr, AContent, QString(), ADefBtn, AIcon);
}

bool TVimoDlgs::YesQuestionWarn(const QString &ATitle, const QString &AInstr,
                                const QString &AContent, const QString &AExpl)
{
    return YesQuestionEx(ATitle, AInstr, AContent, AExpl, mrNo, TaskDialogIcon::Warning);
}

bool TVimoDlgs::YesQuestionConfirm(const QString &AInstr, const QString &AContent, int ADefBtn)
{
    return YesQuestionEx(QStringLiteral("Bekräfta"), AInstr, AContent, ADefBtn,
                         TaskDialogIcon::Question);
}

void TVimoDlgs::ConfirmDlg(const QString &AInstr, const QString &AContent)
{
    ShowInfoMessageText(AInstr, AContent);
}

void TVimoDlgs::ErrorDlg(const QString &AInstr, const QString &AContent)
{
    ShowMessageDlg(AInstr, TMsgDlgType::mtError, TaskDialogButton::Ok, 0, AContent);
}

// ---- TVimoTaskDlgs

TaskDialogSpec TVimoTaskDlgs::CreateTaskDialog()
{
    TaskDialogSpec spec;
    applyOwnerRule(spec);
    return spec;
}

TaskDialogSpec TVimoTaskDlgs::CreateInputTaskDialog()
{
    return CreateTaskDialog();
}

TaskDialogSpec TVimoTaskDlgs::CreateCustomButtonDlg(const QString &ATitle, const QString &AInstr,
                                                    const QString &AMsg, const QString &AExpMsg,
                                                    const QStringList &AAlternatives,
                                                    int ADefaultNo)
{
    TaskDialogSpec spec = CreateTaskDialog();
    spec.title = ATitle;
    spec.instruction = AInstr;
    spec.content = AMsg;
    spec.expandedText = AExpMsg;
    spec.commonButtons = {};
    spec.customButtons = AAlternatives;
    spec.defaultButton = vimo::TaskDialogResult::CustomResultBase + ADefaultNo;
    spec.icon = TaskDialogIcon::Question;
    spec.centerOnScreen = true;
    spec.linksActive = true;
    spec.commandLinks = true;
    return spec;
}

int TVimoTaskDlgs::CustomButtonDlg(const QString &ATitle, const QString &AInstr,
                                   const QString &AMsg, const QStringList &AAlternatives,
                                   int ADefaultNo, const QString &AExpMsg)
{
    const int result =
        present(CreateCustomButtonDlg(ATitle, AInstr, AMsg, AExpMsg, AAlternatives, ADefaultNo))
            .result;
    // Closing the window chooses no alternative; never hand back a made-up index.
    if (result < vimo::TaskDialogResult::CustomResultBase)
        return -1;
    return result - vimo::TaskDialogResult::CustomResultBase;
}

bool TVimoTaskDlgs::CustomButtonDlgCancel(const QString &ATitle, const QString &AInstr,
                                          const QString &AMsg, const QStringList &AAlternatives,
                                          int ADefaultNo, int &ResultValue,
                                          const QString &AExpMsg)
{
    TaskDialogSpec spec =
        CreateCustomButtonDlg(ATitle, AInstr, AMsg, AExpMsg, AAlternatives, ADefaultNo);
    spec.commonButtons = TaskDialogButton::Cancel;
    const int result = present(spec).result;
    if (result <= mrCancel)
        return false;
    ResultValue = result - vimo::TaskDialogResult::CustomResultBase;
    return true;
}

bool TVimoTaskDlgs::ConfirmYesNoWithExplanation(const QString &AInstr, const QString &AMsg,
                                                const QString &AExpl, const QString &AYesMsg,
                                                bool ADefaultYes)
{
    TaskDialogSpec spec = taskDialog(QStringLiteral("Kontrollfråga"), AInstr, AMsg, AExpl);
    spec.commonButtons = {};
    spec.customButtons = {AYesMsg, QStringLiteral("Nej! Avbryt!")};
    spec.defaultButton = ADefaultYes ? 100 : 101;
    spec.icon = TaskDialogIcon::Question;
    spec.centerOnScreen = true;
    spec.commandLinks = true;
    return present(spec).result == 100;
}

bool TVimoTaskDlgs::ConfirmYesNo(const QString &AInstr, const QString &AMsg,
                                 const QString &AYesMsg, bool ADefaultYes)
{
    return ConfirmYesNoWithExplanation(AInstr, AMsg, QString(), AYesMsg, ADefaultYes);
}

int TVimoTaskDlgs::DisplayMessage(const QString &ATitle, const QString &AInstr,
                                  const QString &AMsg, const QString &AExpl,
                                  TTaskDialogIcon AIcon)
{
    TaskDialogSpec spec = taskDialog(ATitle, AInstr, AMsg, AExpl);
    spec.name = QStringLiteral("TaskDlg");
    spec.icon = AIcon;
    return present(spec).result;
}

int TVimoTaskDlgs::DisplayErrorMessage(const QString &ATitle, const QString &AInstr,
                                       const QString &AMsg, const QString &AExpl)
{
    return DisplayMessage(ATitle, AInstr, AMsg, AExpl, TaskDialogIcon::Error);
}

int TVimoTaskDlgs::DisplayInfoMessage(const QString &ATitle, const QString &AInstr,
                                      const QString &AMsg, const QString &AExpl)
{
    return DisplayMessage(ATitle, AInstr, AMsg, AExpl, TaskDialogIcon::Information);
}

int TVimoTaskDlgs::DisplayWarningMessage(const QString &ATitle, const QString &AInstr,
                                         const QString &AMsg, const QString &AExpl)
{
    return DisplayMessage(ATitle, AInstr, AMsg, AExpl, TaskDialogIcon::Warning);
}

int TVimoTaskDlgs::DisplayVerifyMessage(const QString &ATitle, const QString &AInstr,
                                        const QString &AMsg, const QString &AExpl,
                                        TTaskDialogIcon AIcon, bool &AShowException)
{
    TaskDialogSpec spec = taskDialog(ATitle, AInstr, AMsg, AExpl);
    spec.name = QStringLiteral("ErrTaskDlg");
    spec.icon = AIcon;
    spec.verificationText = QStringLiteral("Visa speciell supportinformation");
    const vimo::TaskDialogOutcome outcome = present(spec);
    AShowException = outcome.verificationChecked;
    return outcome.result;
}

int TVimoTaskDlgs::DisplayErrException(const QString &ATitle, const QString &AInstr,
                                       const QString &AMsg, const QString &AExpl,
                                       bool &AShowException)
{
    return DisplayVerifyMessage(ATitle, AInstr, AMsg, AExpl, TaskDialogIcon::Error,
                                AShowException);
}

int TVimoTaskDlgs::DisplayMsgException(const QString &ATitle, const QString &AInstr,
                                       const QString &AMsg, const QString &AExpl,
                                       bool &AShowException)
{
    return DisplayVerifyMessage(ATitle, AInstr, AMsg, AExpl, TaskDialogIcon::Information,
                                AShowException);
}

void TVimoTaskDlgs::CreatePasswordEdit(TaskDialogSpec &ADialog)
{
    ADialog.passwordInput = true;
}

bool TVimoTaskDlgs::GetPassword(const QString &AInstr, QString &APwd)
{
    TaskDialogSpec spec = CreateInputTaskDialog();
    spec.commonButtons = TaskDialogButton::Ok | TaskDialogButton::Cancel;
    spec.icon = TaskDialogIcon::Shield;
    spec.title = QStringLiteral("Lösen");
    spec.instruction = AInstr;
    CreatePasswordEdit(spec);
    const vimo::TaskDialogOutcome outcome = present(spec);
    // Let the closed dialog's window go before the caller goes on.
    QCoreApplication::processEvents();
    if (outcome.result != mrOk)
        return false;
    APwd = outcome.inputText;
    return true;
}
