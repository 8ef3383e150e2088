#pragma once

#include <QDialog>
#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;
class QToolButton;

namespace vimo {

enum class TaskDialogIcon { Blank, Warning, Question, Error, Information, Shield };

enum class TaskDialogButton : unsigned {
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Retry = 0x10,
    Close = 0x20,
};
Q_DECLARE_FLAGS(TaskDialogButtons, TaskDialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TaskDialogButtons)

// Dialog results, the numbers a task dialog returns. Custom button n (from 0) returns
// CustomResultBase + n. Closing the window without a button returns Cancel.
namespace TaskDialogResult {
constexpr int None = 0;
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Retry = 4;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int Close = 8;
constexpr int CustomResultBase = 100;
}  // namespace TaskDialogResult

int resultOf(TaskDialogButton button);

// Everything a task dialog shows; built by the caller, shown by a DialogPresenter.
struct TaskDialogDesc {
    QString name;  // object name, lets a test or style sheet tell dialogs apart
    QString title;
    QString instruction;
    QString content;
    QString expandedText;
    QString expandControlText;    // shown on the expander while the explanation is collapsed
    QString collapseControlText;  // shown while it is expanded
    TaskDialogIcon icon = TaskDialogIcon::Blank;
    TaskDialogButtons commonButtons;
    QStringList customButtons;
    bool commandLinks = false;
    int defaultButton = TaskDialogResult::None;  // a result number; None picks none
    QString verificationText;                    // empty: no check box
    bool verificationChecked = false;
    bool passwordInput = false;  // a password edit under the content
    QString inputText;
    // The content is the tool's own text: its <a href="..">..</a> links open in the browser.
    // The instruction and the explanation never carry links: they hold a peer's words (an
    // error's message, a server's text), which are shown as written.
    bool contentLinksActive = false;
    bool centerOnScreen = false;
    QPoint position{-1, -1};  // both 0 or greater: the dialog's top-left corner on screen
    int helpContext = 0;
    QString helpFile;
    QPointer<QWidget> owner;  // null: owned by the application
    bool parentedByApplication = false;
};

// What the user did: the result number, and the state of the check box and the input.
struct TaskDialogOutcome {
    int result = TaskDialogResult::Cancel;
    bool verificationChecked = false;
    QString inputText;
};

// Shows a carriage return that is not followed by a line feed as a line break.
QString displayText(const QString &text);

// A task dialog laid out with Qt widgets: icon, bold instruction, content, an expandable
// explanation, common and custom buttons, an optional check box and password input.
class TaskDialog : public QDialog {
    Q_OBJECT
public:
    explicit TaskDialog(const TaskDialogDesc &desc, QWidget *parent = nullptr);

    const TaskDialogDesc &desc() const { return FDesc; }
    TaskDialogOutcome outcome() const;
    bool isExpanded() const;

    // Parts, for tests and for keyboard focus.
    QLabel *instructionLabel() const { return FInstruction; }
    QLabel *contentLabel() const { return FContent; }
    QLabel *expandedLabel() const { return FExpanded; }
    QToolButton *expander() const { return FExpander; }
    QCheckBox *verificationBox() const { return FVerification; }
    QLineEdit *inputEdit() const { return FInput; }
    QAbstractButton *button(int result) const;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *makeTextLabel(const QString &text, bool bold, bool ownLinks = false);
    void addIcon(QHBoxLayout *row);
    void addExpander(QVBoxLayout *column);
    void addButtons(QVBoxLayout *column);
    QAbstractButton *addButton(QAbstractButton *button, int result);
    QString commonButtonText(const char16_t *text) const;
    QAbstractButton *buttonOfLetter(const QKeyEvent &event) const;
    void chooseDefaultButton();
    static void keepShortLinesWhole(QLabel *label, const QString &text);
    void applyPosition();
    void setExpanded(bool expanded);

    TaskDialogDesc FDesc;
    QLabel *FInstruction = nullptr;
    QLabel *FContent = nullptr;
    QLabel *FExpanded = nullptr;
    QToolButton *FExpander = nullptr;
    QCheckBox *FVerification = nullptr;
    QLineEdit *FInput = nullptr;
    QList<QPair<int, QAbstractButton *>> FButtons;
};

}  // namespace vimo
