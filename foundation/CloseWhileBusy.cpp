#include "foundation/CloseWhileBusy.h"

#include "foundation/VimoDlgs.h"
#include "platform/app/ActionGuard.h"
#include "platform/app/QuickExit.h"
#include "platform/core/DatabaseChange.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace {

bool GAskingToEnd = false;

QPointer<QWidget> &ShownRefusal()
{
    static QPointer<QWidget> refusal;
    return refusal;
}

}  // namespace

bool TCloseWhileBusy::Answer(bool ABusy)
{
    if (!vimo::BusySpan::isActive() && !ABusy)
        return false;
    // The server keeps what each batch of a change has committed: ending now could leave the
    // database half changed.
    if (vimo::DatabaseChange::isUnderWay())
        Refuse(QStringLiteral("Databasen ändras"),
               QStringLiteral("Fönstret kan inte stängas medan en databas ändras: ett avbrott nu kan "
                              "lämna den halvt ändrad."));
    else
        AskToEndTheTool();
    return true;
}

bool TCloseWhileBusy::Answer(QCloseEvent &AEvent)
{
    // A question that cannot be shown still keeps a busy window: its command goes on in it.
    bool answered = vimo::BusySpan::isActive();
    vimo::guarded([&answered] { answered = Answer(); })();
    if (answered)
        AEvent.ignore();
    return answered;
}

// Asked at once, while the wait goes on; the command goes on only after the answer. Ja ends the
// tool without waiting for the server, which undoes what it had not committed.
void TCloseWhileBusy::AskToEndTheTool()
{
    if (GAskingToEnd)
        return;
    GAskingToEnd = true;
    const auto asked = qScopeGuard([] { GAskingToEnd = false; });
    if (TVimoDlgs::YesQuestionEx(QStringLiteral("Avsluta"), QStringLiteral("Verktyget väntar på svar från servern"),
                                 QStringLiteral("Vill du avsluta ändå?"), mrNo, TTaskDialogIcon::Warning))
        vimo::endProcessNow(0);
}

void TCloseWhileBusy::Refuse(const QString &AInstr, const QString &AContent)
{
    QPointer<QWidget> &shown = ShownRefusal();
    if (shown && shown->isVisible()) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    shown = vimo::DialogPresenter::current().showMessage(
        TVimoDlgs::CreateOkDlg(QStringLiteral("Stäng"), AInstr,
                               AContent + QStringLiteral("\rDu kan stänga fönstret när arbetet är klart."), QString(),
                               TTaskDialogIcon::Warning));
}
