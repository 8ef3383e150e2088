/*
 * Builds task-dialog descriptions and hands them to the current DialogPresenter, which shows them
 * and returns an outcome holding the result code. Every description starts with the owner rule,
 * then gets its title, texts, icon, buttons and default button. The message-box style free
 * functions all end in showMessage, which maps the dialog type to a title and icon. The TVimoDlgs
 * helpers build on CreateAdvDlg, and the TVimoTaskDlgs helpers build on CreateTaskDialog and the
 * expandable frame in taskDialog. Results are compared with mr* codes, or with CustomResultBase
 * when the dialog has custom buttons.
 */
#include "foundation/VimoDlgs.h"

#include "foundation/VimoWinUtils.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ScreenCursor.h"

#include <QCoreApplication>
#include <QWidget>

using vimo::TaskDialogButton;
using vimo::TaskDialogIcon;
using vimo::TaskDialogDesc;

namespace {

const QString kExpandText = QStringLiteral("Mer information");
const QString kCollapseText = QStringLiteral("Stäng");

// The focused form owns the dialog; without one the application does.
void applyOwnerRule(TaskDialogDesc &desc)
{
    QObject *owner = TVimoWinUtils::TryFindOwnerComponent();
    // qobject_cast yields null when no owner is found or the owner is not a widget. The flag below
    // then lets the application parent the dialog.
    desc.owner = qobject_cast<QWidget *>(owner);
    desc.parentedByApplication = desc.owner.isNull();
}

vimo::TaskDialogOutcome present(const TaskDialogDesc &desc)
{
    return vimo::DialogPresenter::current().present(desc);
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
    // A type value outside the four cases falls out of the switch to an empty title and a blank
    // icon.
    return {QString(), TaskDialogIcon::Blank};
}

int showMessage(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                int ADefaultButton, int AHelpCtx, int AX, int AY, const QString &AHelpFile,
                const QString &AContent)
{
    TaskDialogDesc desc;
    applyOwnerRule(desc);
    const TypeLook look = lookOf(AType);
    desc.title = look.title;
    desc.icon = look.icon;
    desc.instruction = AInstr;
    desc.content = AContent;
    // ADefaultButton is a result code such as mrYes, not a button flag.
    desc.commonButtons = AButtons;
    desc.defaultButton = ADefaultButton;
    desc.helpContext = AHelpCtx;
    desc.helpFile = AHelpFile;
    // The position is set only when both coordinates are non-negative, so -1,-1 leaves placement
    // to the presenter.
    if (AX >= 0 && AY >= 0)
        desc.position = QPoint(AX, AY);
    return present(desc).result;
}

// The common frame of the TVimoTaskDlgs message and question dialogs.
TaskDialogDesc taskDialog(const QString &ATitle, const QString &AInstr, const QString &AMsg,
                          const QString &AExpl)
{
    // The owner comes from CreateTaskDialog. The expand and collapse captions label the control
    // that reveals AExpl.
    TaskDialogDesc desc = TVimoTaskDlgs::CreateTaskDialog();
    desc.title = ATitle;
    desc.instruction = AInstr;
    desc.content = AMsg;
    desc.expandedText = AExpl;
    desc.expandControlText = kExpandText;
    desc.collapseControlText = kCollapseText;
    desc.contentLinksActive = true;
    return desc;
}

}  // namespace

int ShowMessageDlgPosHelp(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                          int AHelpCtx, int AX, int AY, const QString &AHelpFile,
                          const QString &AContent)
{
    // mrYes is passed as the default button whatever AButtons holds.
    return showMessage(AInstr, AType, AButtons, mrYes, AHelpCtx, AX, AY, AHelpFile, AContent);
}

int ShowMessageDlg(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                   int AHelpCtx, const QString &AContent)
{
    // -1,-1 asks for no explicit position.
    return ShowMessageDlgPosHelp(AInstr, AType, AButtons, AHelpCtx, -1, -1, QString(), AContent);
}

int ShowMessageDlgPos(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                      int AHelpCtx, int AX, int AY)
{
    return ShowMessageDlgPosHelp(AInstr, AType, AButtons, AHelpCtx, AX, AY, QString(), QString());
}

int ShowInfoMessage(const QString &AText, int AX, int AY)
{
    // Here 0,0 stands for "no position", so the box cannot be placed at the top-left corner
    // through this call. Any other pair goes to showMessage as a position.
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
    // Help context 0, no position and no help file. The default comes from the chosen button
    // through resultOf.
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
    // Any result other than mrYes counts as No.
    return AskYesNoText(AInstr, QString()) == mrYes;
}

Qt::CursorShape SetHourglassCursor()
{
    // Returns the shape in force before the change. ResetCursor does not restore it; it always
    // sets the arrow.
    const Qt::CursorShape previous = vimo::screenCursor();
    vimo::setScreenCursor(Qt::WaitCursor);
    return previous;
}

void ResetCursor()
{
    vimo::setScreenCursor(Qt::ArrowCursor);
}

// ---- TVimoDlgs

TaskDialogDesc TVimoDlgs::CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                       const QString &AContent, const QString &AExpl,
                                       TTaskDialogIcon AIcon)
{
    // Buttons, default button and link setting stay at TaskDialogDesc's defaults. CreateOkDlg and
    // YesNoQuestion fill them in.
    TaskDialogDesc desc;
    applyOwnerRule(desc);
    desc.instruction = AInstr;
    desc.content = AContent;
    desc.title = ATitle;
    desc.expandedText = AExpl;
    desc.icon = AIcon;
    return desc;
}

TaskDialogDesc TVimoDlgs::CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                       const QString &AContent, TTaskDialogIcon AIcon)
{
    return CreateAdvDlg(ATitle, AInstr, AContent, QString(), AIcon);
}

TaskDialogDesc TVimoDlgs::CreateOkDlg(const QString &ATitle, const QString &AInstr,
                                      const QString &AContent, const QString &AExpl,
                                      TTaskDialogIcon AIcon)
{
    TaskDialogDesc desc = CreateAdvDlg(ATitle, AInstr, AContent, AExpl, AIcon);
    desc.contentLinksActive = true;
    desc.commonButtons = TaskDialogButton::Ok;
    // The default is the only button the dialog has.
    desc.defaultButton = mrOk;
    return desc;
}

void TVimoDlgs::ShowErrorDlg(const QString &AInstr, const QString &AContent,
                             const QString &AExpl)
{
    TaskDialogDesc desc =
        CreateOkDlg(QStringLiteral("Fel"), AInstr, AContent, AExpl, TaskDialogIcon::Error);
    // An error dialog's texts are an error's words, often a server's: shown as written.
    desc.contentLinksActive = false;
    // The outcome is ignored, since the only choice is Ok.
    present(desc);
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

namespace {

int YesNoQuestion(const QString &ATitle, const QString &AInstr, const QString &AContent,
                  const QString &AExpl, int ADefBtn, TTaskDialogIcon AIcon)
{
    // ADefBtn is a result code, mrYes or mrNo.
    TaskDialogDesc desc = TVimoDlgs::CreateAdvDlg(ATitle, AInstr, AContent, AExpl, AIcon);
    desc.contentLinksActive = true;
    desc.defaultButton = ADefBtn;
    desc.commonButtons = TaskDialogButton::Yes | TaskDialogButton::No;
    return present(desc).result;
}

}  // namespace

bool TVimoDlgs::YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, const QString &AExpl, int ADefBtn,
                              TTaskDialogIcon AIcon)
{
    // Any result other than mrYes returns false.
    return YesNoQuestion(ATitle, AInstr, AContent, AExpl, ADefBtn, AIcon) == mrYes;
}

bool TVimoDlgs::YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, int ADefBtn, TTaskDialogIcon AIcon)
{
    return YesQuestionEx(ATitle, AInstr, AContent, QString(), ADefBtn, AIcon);
}

bool TVimoDlgs::YesQuestionWarn(const QString &ATitle, const QString &AInstr,
                                const QString &AContent, const QString &AExpl)
{
    // Defaults to No, so accepting the default answers no to a warning.
    return YesQuestionEx(ATitle, AInstr, AContent, AExpl, mrNo, TaskDialogIcon::Warning);
}

bool TVimoDlgs::YesQuestionConfirm(const QString &AInstr, const QString &AContent, int ADefBtn)
{
    return YesQuestionEx(QStringLiteral("Bekräfta"), AInstr, AContent, ADefBtn,
                         TaskDialogIcon::Question);
}

int TVimoDlgs::YesQuestionConfirmResult(const QString &AInstr, const QString &AContent,
                                        int ADefBtn)
{
    // Returns the raw result code, so the caller can tell a No apart from other outcomes.
    return YesNoQuestion(QStringLiteral("Bekräfta"), AInstr, AContent, QString(), ADefBtn,
                         TaskDialogIcon::Question);
}

void TVimoDlgs::ConfirmDlg(const QString &AInstr, const QString &AContent)
{
    // Shows an information box with only an Ok button; nothing is returned.
    ShowInfoMessageText(AInstr, AContent);
}

void TVimoDlgs::ErrorDlg(const QString &AInstr, const QString &AContent)
{
    // An error-typed message box with Ok; the result is discarded.
    ShowMessageDlg(AInstr, TMsgDlgType::mtError, TaskDialogButton::Ok, 0, AContent);
}

// ---- TVimoTaskDlgs

TaskDialogDesc TVimoTaskDlgs::CreateTaskDialog()
{
    TaskDialogDesc desc;
    // Only the owner is set; callers fill in everything else.
    applyOwnerRule(desc);
    return desc;
}

TaskDialogDesc TVimoTaskDlgs::CreateInputTaskDialog()
{
    // The same as CreateTaskDialog. Password entry is switched on afterwards by
    // CreatePasswordEdit.
    return CreateTaskDialog();
}

TaskDialogDesc TVimoTaskDlgs::CreateCustomButtonDlg(const QString &ATitle, const QString &AInstr,
                                                    const QString &AMsg, const QString &AExpMsg,
                                                    const QStringList &AAlternatives,
                                                    int ADefaultNo)
{
    TaskDialogDesc desc = CreateTaskDialog();
    desc.title = ATitle;
    desc.instruction = AInstr;
    desc.content = AMsg;
    desc.expandedText = AExpMsg;
    // Common buttons are cleared, so only the alternatives are offered.
    desc.commonButtons = {};
    desc.customButtons = AAlternatives;
    // ADefaultNo is the same index the result is turned back into. Example: ADefaultNo 1 makes
    // CustomResultBase + 1 the default.
    desc.defaultButton = vimo::TaskDialogResult::CustomResultBase + ADefaultNo;
    desc.icon = TaskDialogIcon::Question;
    desc.centerOnScreen = true;
    // The content names what the server reported (the computers connected to it): shown as
    // written, so no link in it is live.
    desc.contentLinksActive = false;
    desc.commandLinks = true;
    return desc;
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
    // Example: a result of CustomResultBase + 2 returns 2.
    return result - vimo::TaskDialogResult::CustomResultBase;
}

bool TVimoTaskDlgs::CustomButtonDlgCancel(const QString &ATitle, const QString &AInstr,
                                          const QString &AMsg, const QStringList &AAlternatives,
                                          int ADefaultNo, int &ResultValue,
                                          const QString &AExpMsg)
{
    TaskDialogDesc desc =
        CreateCustomButtonDlg(ATitle, AInstr, AMsg, AExpMsg, AAlternatives, ADefaultNo);
    // Adds a Cancel button beside the alternatives.
    desc.commonButtons = TaskDialogButton::Cancel;
    const int result = present(desc).result;
    // Any result no greater than mrCancel returns false and leaves ResultValue unchanged.
    // Otherwise ResultValue is the result minus CustomResultBase.
    if (result <= mrCancel)
        return false;
    ResultValue = result - vimo::TaskDialogResult::CustomResultBase;
    return true;
}

bool TVimoTaskDlgs::ConfirmYesNoWithExplanation(const QString &AInstr, const QString &AMsg,
                                                const QString &AExpl, const QString &AYesMsg,
                                                bool ADefaultYes)
{
    TaskDialogDesc desc = taskDialog(QStringLiteral("Kontrollfråga"), AInstr, AMsg, AExpl);
    desc.commonButtons = {};
    desc.customButtons = {AYesMsg, QStringLiteral("Nej! Avbryt!")};
    // The code treats result 100 as the first alternative, AYesMsg, and 101 as the cancel
    // alternative. The default picks between them.
    desc.defaultButton = ADefaultYes ? 100 : 101;
    desc.icon = TaskDialogIcon::Question;
    desc.centerOnScreen = true;
    desc.commandLinks = true;
    // Only 100 returns true; the cancel alternative and any other outcome return false.
    return present(desc).result == 100;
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
    // Links in the texts stay live, as taskDialog sets them.
    TaskDialogDesc desc = taskDialog(ATitle, AInstr, AMsg, AExpl);
    desc.name = QStringLiteral("TaskDlg");
    desc.icon = AIcon;
    return present(desc).result;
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
    // The name ErrTaskDlg sets this dialog apart from DisplayMessage's TaskDlg.
    TaskDialogDesc desc = taskDialog(ATitle, AInstr, AMsg, AExpl);
    desc.name = QStringLiteral("ErrTaskDlg");
    desc.icon = AIcon;
    // It shows an error's words, as the error dialog does.
    desc.contentLinksActive = false;
    desc.verificationText = QStringLiteral("Visa speciell supportinformation");
    const vimo::TaskDialogOutcome outcome = present(desc);
    // Receives the check box state whichever button closed the dialog.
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

void TVimoTaskDlgs::CreatePasswordEdit(TaskDialogDesc &ADialog)
{
    // Only sets the flag. The typed text comes back in the outcome's inputText, which GetPassword
    // reads.
    ADialog.passwordInput = true;
}

bool TVimoTaskDlgs::GetPassword(const QString &AInstr, QString &APwd)
{
    TaskDialogDesc desc = CreateInputTaskDialog();
    desc.commonButtons = TaskDialogButton::Ok | TaskDialogButton::Cancel;
    // Ok and Cancel with a shield icon; the instruction is the caller's prompt.
    desc.icon = TaskDialogIcon::Shield;
    desc.title = QStringLiteral("Lösen");
    desc.instruction = AInstr;
    CreatePasswordEdit(desc);
    const vimo::TaskDialogOutcome outcome = present(desc);
    // Let the closed dialog's window go before the caller goes on.
    vimo::BusySpan::processEvents();
    // Anything but Ok, Cancel included, returns false and leaves APwd unchanged.
    if (outcome.result != mrOk)
        return false;
    APwd = outcome.inputText;
    return true;
}
