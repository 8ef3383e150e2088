#pragma once

#include "platform/ui/TaskDialog.h"

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

// Every question and message the tool puts to the user. Each routine builds a task dialog,
// shows it through vimo::DialogPresenter (modally, owned by the focused form or else the
// application) and returns the user's choice. Main thread only.
// Instructions and explanations are always shown as written. A content is too, except where the
// routine takes it as the tool's own text whose <a href> links are live (the information,
// warning and yes/no dialogs, ConfirmYesNo and DisplayMessage): a peer's words (an error's
// message, a server's text) go there only as an explanation.

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
using TMsgDlgButtons = vimo::TaskDialogButtons;
using TMsgDlgBtn = vimo::TaskDialogButton;
using TTaskDialogIcon = vimo::TaskDialogIcon;

// Dialog results returned by the routines below.
constexpr int mrOk = vimo::TaskDialogResult::Ok;
constexpr int mrCancel = vimo::TaskDialogResult::Cancel;
constexpr int mrYes = vimo::TaskDialogResult::Yes;
constexpr int mrNo = vimo::TaskDialogResult::No;

int ShowMessageDlgPosHelp(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                          int AHelpCtx, int AX, int AY, const QString &AHelpFile,
                          const QString &AContent);
int ShowMessageDlg(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                   int AHelpCtx, const QString &AContent = QString());
int ShowMessageDlgPos(const QString &AInstr, TMsgDlgType AType, TMsgDlgButtons AButtons,
                      int AHelpCtx, int AX, int AY);
int ShowInfoMessage(const QString &AText, int AX = 0, int AY = 0);
int ShowInfoMessageText(const QString &AInstr, const QString &AContent);
int AskYesNoDefault(const QString &AInstr, TMsgDlgBtn ADefault, const QString &AContent);
int AskYesNoText(const QString &AInstr, const QString &AContent);
bool AskYesNo(const QString &AInstr);
// Shows the hour-glass and returns the cursor shown before.
Qt::CursorShape SetHourglassCursor();
void ResetCursor();

class TVimoDlgs {
public:
    TVimoDlgs() = delete;

    static vimo::TaskDialogDesc CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                             const QString &AContent, const QString &AExpl,
                                             TTaskDialogIcon AIcon);
    static vimo::TaskDialogDesc CreateAdvDlg(const QString &ATitle, const QString &AInstr,
                                             const QString &AContent, TTaskDialogIcon AIcon);
    static vimo::TaskDialogDesc CreateOkDlg(const QString &ATitle, const QString &AInstr,
                                            const QString &AContent, const QString &AExpl,
                                            TTaskDialogIcon AIcon);
    static void ShowErrorDlg(const QString &AInstr, const QString &AContent,
                             const QString &AExpl);
    static void ShowInformationDialog(const QString &ATitle, const QString &AInstr,
                                      const QString &AContent, const QString &AExpl);
    static void ShowWarningDialog(const QString &ATitle, const QString &AInstr,
                                  const QString &AContent, const QString &AExpl);
    // ADefBtn is a dialog result: mrYes or mrNo.
    static bool YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, const QString &AExpl, int ADefBtn,
                              TTaskDialogIcon AIcon);
    static bool YesQuestionEx(const QString &ATitle, const QString &AInstr,
                              const QString &AContent, int ADefBtn, TTaskDialogIcon AIcon);
    static bool YesQuestionWarn(const QString &ATitle, const QString &AInstr,
                                const QString &AContent, const QString &AExpl);
    static bool YesQuestionConfirm(const QString &AInstr, const QString &AContent, int ADefBtn);
    // The same question, telling an answer from a dialog closed without one: mrYes, mrNo, or
    // mrCancel for Escape and the title bar's close box.
    static int YesQuestionConfirmResult(const QString &AInstr, const QString &AContent,
                                        int ADefBtn);
    // An information message with OK; it asks nothing.
    static void ConfirmDlg(const QString &AInstr, const QString &AContent);
    static void ErrorDlg(const QString &AInstr, const QString &AContent);
};

class TVimoTaskDlgs {
public:
    TVimoTaskDlgs() = delete;

    static vimo::TaskDialogDesc CreateTaskDialog();
    static vimo::TaskDialogDesc CreateInputTaskDialog();
    static vimo::TaskDialogDesc CreateCustomButtonDlg(const QString &ATitle, const QString &AInstr,
                                                      const QString &AMsg, const QString &AExpMsg,
                                                      const QStringList &AAlternatives,
                                                      int ADefaultNo);
    // The 0-based index of the chosen alternative; -1 when the window was closed instead.
    static int CustomButtonDlg(const QString &ATitle, const QString &AInstr, const QString &AMsg,
                               const QStringList &AAlternatives, int ADefaultNo,
                               const QString &AExpMsg = QString());
    // False on Cancel (ResultValue untouched); else ResultValue is the chosen index.
    static bool CustomButtonDlgCancel(const QString &ATitle, const QString &AInstr,
                                      const QString &AMsg, const QStringList &AAlternatives,
                                      int ADefaultNo, int &ResultValue,
                                      const QString &AExpMsg = QString());
    static bool ConfirmYesNoWithExplanation(const QString &AInstr, const QString &AMsg,
                                            const QString &AExpl, const QString &AYesMsg,
                                            bool ADefaultYes);
    static bool ConfirmYesNo(const QString &AInstr, const QString &AMsg, const QString &AYesMsg,
                             bool ADefaultYes);
    static int DisplayMessage(const QString &ATitle, const QString &AInstr, const QString &AMsg,
                              const QString &AExpl, TTaskDialogIcon AIcon);
    static int DisplayErrorMessage(const QString &ATitle, const QString &AInstr,
                                   const QString &AMsg, const QString &AExpl);
    static int DisplayInfoMessage(const QString &ATitle, const QString &AInstr,
                                  const QString &AMsg, const QString &AExpl);
    static int DisplayWarningMessage(const QString &ATitle, const QString &AInstr,
                                     const QString &AMsg, const QString &AExpl);
    static int DisplayVerifyMessage(const QString &ATitle, const QString &AInstr,
                                    const QString &AMsg, const QString &AExpl,
                                    TTaskDialogIcon AIcon, bool &AShowException);
    static int DisplayErrException(const QString &ATitle, const QString &AInstr,
                                   const QString &AMsg, const QString &AExpl,
                                   bool &AShowException);
    static int DisplayMsgException(const QString &ATitle, const QString &AInstr,
                                   const QString &AMsg, const QString &AExpl,
                                   bool &AShowException);
    static void CreatePasswordEdit(vimo::TaskDialogDesc &ADialog);
    // True and APwd set when the user answers OK; APwd untouched otherwise.
    static bool GetPassword(const QString &AInstr, QString &APwd);
};
