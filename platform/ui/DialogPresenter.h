#pragma once

#include "platform/ui/TaskDialog.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;

namespace vimo {

// The one seam through which every dialog of the tool is shown. The default presenter runs the
// dialog modally; a test installs a ScriptedDialogPresenter and no window ever opens.
// Main thread only.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual TaskDialogOutcome present(const TaskDialogDesc &desc) = 0;
    // Runs a form dialog of the tool (built and owned by the caller) and answers its result
    // (QDialog::Accepted, Rejected or a done() value). The default runs it modally with exec().
    virtual int runForm(QDialog &form);
    // Shows a message without waiting for it: whatever runs goes on, and the user closes the
    // message with its button, Return or Escape whenever they like, also during a busy span.
    // It blocks the tool's other windows while it is shown, as a dialog does. Answers the
    // message's window, or null when none is shown (a scripted presenter only records it).
    virtual QWidget *showMessage(const TaskDialogDesc &desc);

    // The presenter in use; the modal one unless another was installed.
    static DialogPresenter &current();
    // Installs a presenter (null: back to the modal one) and returns the one it replaced.
    static std::shared_ptr<DialogPresenter> install(std::shared_ptr<DialogPresenter> presenter);
};

// Builds a TaskDialog owned by the described owner, runs it with exec() and frees it.
class ModalDialogPresenter : public DialogPresenter {
public:
    TaskDialogOutcome present(const TaskDialogDesc &desc) override;
};

// Records every dialog and answers from a queue of preset outcomes. With the queue empty it
// answers the fallback outcome when one was set, else it raises vimo::Exception naming the
// dialog, so an unexpected question fails the test instead of passing silently.
class ScriptedDialogPresenter : public DialogPresenter {
public:
    TaskDialogOutcome present(const TaskDialogDesc &desc) override;

    ScriptedDialogPresenter &answer(int result);
    ScriptedDialogPresenter &answer(int result, bool verificationChecked);
    ScriptedDialogPresenter &answerInput(int result, const QString &inputText);
    ScriptedDialogPresenter &answer(const TaskDialogOutcome &outcome);
    void setFallback(int result);

    // A form dialog is handed to the next form script, which drives it like a user (fills
    // fields, clicks buttons, may look at it) and answers the result the form would end with.
    // A form shown with no script left raises vimo::Exception naming it.
    using FormScript = std::function<int(QDialog &form)>;
    ScriptedDialogPresenter &answerForm(FormScript script);
    int runForm(QDialog &form) override;
    // Recorded with the dialogs shown; it takes no answer, since it waits for none.
    QWidget *showMessage(const TaskDialogDesc &desc) override;
    // The object names of the forms shown, in order.
    const QStringList &formsShown() const { return FFormsShown; }
    int pendingFormScripts() const { return int(FFormScripts.size()); }

    const QList<TaskDialogDesc> &shown() const { return FShown; }
    const TaskDialogDesc &last() const;
    // The instructions of the dialogs shown, in order.
    QStringList instructions() const;
    int pendingAnswers() const { return int(FAnswers.size()); }

private:
    QQueue<TaskDialogOutcome> FAnswers;
    QList<TaskDialogDesc> FShown;
    bool FHasFallback = false;
    TaskDialogOutcome FFallback;
    QQueue<FormScript> FFormScripts;
    QStringList FFormsShown;
};

// Runs a form dialog through the presenter in use.
int execForm(QDialog &form);

// Installs a presenter for one scope and puts the previous one back on leaving it:
//   auto dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
//   vimo::ScopedDialogPresenter scope(dialogs);
class ScopedDialogPresenter {
public:
    explicit ScopedDialogPresenter(std::shared_ptr<DialogPresenter> presenter);
    ~ScopedDialogPresenter();
    ScopedDialogPresenter(const ScopedDialogPresenter &) = delete;
    ScopedDialogPresenter &operator=(const ScopedDialogPresenter &) = delete;

private:
    std::shared_ptr<DialogPresenter> FPrevious;
};

}  // namespace vimo
