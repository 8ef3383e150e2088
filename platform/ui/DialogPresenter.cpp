/*
 * Every dialog goes through one installed presenter kept in a process-wide slot, with a static
 * modal presenter used whenever the slot is empty. execForm and the other callers reach it through
 * current(). The modal presenter runs a TaskDialog with exec(). The scripted presenter records
 * each dialog and form and answers from queues set up beforehand, raising vimo::Exception once
 * they run dry. Each path that waits for an answer first pauses the busy span so the dialog can
 * take input. ScopedDialogPresenter swaps a presenter in and out through install().
 */
#include "platform/ui/DialogPresenter.h"

#include "platform/core/Exception.h"
#include "platform/ui/BusySpan.h"

#include <QDialog>

namespace vimo {

namespace {

// A function-local static, so it is created on first use; while it holds null, current() hands out
// the modal presenter.
std::shared_ptr<DialogPresenter> &installed()
{
    static std::shared_ptr<DialogPresenter> presenter;
    return presenter;
}

}  // namespace

DialogPresenter &DialogPresenter::current()
{
    static ModalDialogPresenter modal;
    const auto &presenter = installed();
    return presenter ? *presenter : static_cast<DialogPresenter &>(modal);
}

std::shared_ptr<DialogPresenter> DialogPresenter::install(
    std::shared_ptr<DialogPresenter> presenter)
{
    // The old presenter is moved out before the new one is stored, and returned so a caller such
    // as ScopedDialogPresenter can put it back.
    std::shared_ptr<DialogPresenter> previous = std::move(installed());
    installed() = std::move(presenter);
    return previous;
}

// A dialog shown while a command is busy answers the user at once: the busy span pauses.
int DialogPresenter::runForm(QDialog &form)
{
    const BusySpan::Pause answering;
    return form.exec();
}

QWidget *DialogPresenter::showMessage(const TaskDialogDesc &desc)
{
    // The caller does not own the returned widget: WA_DeleteOnClose deletes it once the user
    // closes the message.
    auto *message = new TaskDialog(desc, desc.owner.data());
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setWindowModality(Qt::ApplicationModal);
    // Without this, the busy span would ignore the message's own buttons and keys during a wait.
    BusySpan::letInputThrough(message);
    message->show();
    return message;
}

int execForm(QDialog &form)
{
    return DialogPresenter::current().runForm(form);
}

TaskDialogOutcome ModalDialogPresenter::present(const TaskDialogDesc &desc)
{
    const BusySpan::Pause answering;
    TaskDialog dialog(desc, desc.owner.data());
    dialog.exec();
    return dialog.outcome();
}

TaskDialogOutcome ScriptedDialogPresenter::present(const TaskDialogDesc &desc)
{
    const BusySpan::Pause answering;
    // Recorded before answering, so shown() and last() include a dialog even when this call
    // throws.
    FShown.append(desc);
    // Queued answers are used first, in the order they were added; the fallback only answers once
    // the queue is empty.
    if (!FAnswers.isEmpty())
        return FAnswers.dequeue();
    if (FHasFallback)
        return FFallback;
    throw Exception(QStringLiteral("No scripted answer for dialog \"%1\": %2")
                        .arg(desc.title, desc.instruction));
}

ScriptedDialogPresenter &ScriptedDialogPresenter::answer(int result)
{
    return answer(TaskDialogOutcome{result, false, {}});
}

ScriptedDialogPresenter &ScriptedDialogPresenter::answer(int result, bool verificationChecked)
{
    return answer(TaskDialogOutcome{result, verificationChecked, {}});
}

ScriptedDialogPresenter &ScriptedDialogPresenter::answerInput(int result,
                                                              const QString &inputText)
{
    return answer(TaskDialogOutcome{result, false, inputText});
}

ScriptedDialogPresenter &ScriptedDialogPresenter::answer(const TaskDialogOutcome &outcome)
{
    FAnswers.enqueue(outcome);
    return *this;
}

void ScriptedDialogPresenter::setFallback(int result)
{
    FHasFallback = true;
    // The fallback always has its verification box unchecked and empty input text.
    FFallback = TaskDialogOutcome{result, false, {}};
}

ScriptedDialogPresenter &ScriptedDialogPresenter::answerForm(FormScript script)
{
    FFormScripts.enqueue(std::move(script));
    return *this;
}

int ScriptedDialogPresenter::runForm(QDialog &form)
{
    const BusySpan::Pause answering;
    // Recorded before the script check, so formsShown() also names a form that had no script and
    // threw.
    FFormsShown.append(form.objectName());
    if (FFormScripts.isEmpty())
        throw Exception(QStringLiteral("No scripted answer for form \"%1\" (%2)")
                            .arg(form.objectName(), form.windowTitle()));
    // Taken off the queue first: the script may show further forms of its own. The form is
    // shown (not modally) meanwhile, so it is laid out and focused as the user would see it.
    const FormScript script = FFormScripts.dequeue();
    form.show();
    try {
        const int result = script(form);
        // The form is hidden on both the return path and the throw path, so a failing script
        // leaves no form on screen.
        form.hide();
        return result;
    } catch (...) {
        form.hide();
        throw;
    }
}

QWidget *ScriptedDialogPresenter::showMessage(const TaskDialogDesc &desc)
{
    FShown.append(desc);
    return nullptr;
}

QStringList ScriptedDialogPresenter::instructions() const
{
    QStringList list;
    for (const TaskDialogDesc &shown : FShown)
        list << shown.instruction;
    return list;
}

const TaskDialogDesc &ScriptedDialogPresenter::last() const
{
    if (FShown.isEmpty())
        throw Exception(QStringLiteral("No dialog was shown"));
    return FShown.last();
}

ScopedDialogPresenter::ScopedDialogPresenter(std::shared_ptr<DialogPresenter> presenter)
    : FPrevious(DialogPresenter::install(std::move(presenter)))
{
}

ScopedDialogPresenter::~ScopedDialogPresenter()
{
    // This may restore null, which sends current() back to the modal presenter.
    DialogPresenter::install(std::move(FPrevious));
}

}  // namespace vimo
