#include "platform/ui/TaskDialog.h"

#include "platform/shell/ShellExecute.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vimo {

namespace {

// Qt's own button texts would need a translation file; the tool speaks Swedish regardless.
// The letters are the desktop's: OK and Avbryt have none, Return and Escape answer them.
struct CommonButton {
    TaskDialogButton button;
    const char16_t *text;
};
constexpr CommonButton kCommonButtons[] = {
    {TaskDialogButton::Ok, u"OK"},
    {TaskDialogButton::Yes, u"&Ja"},
    {TaskDialogButton::No, u"&Nej"},
    {TaskDialogButton::Retry, u"&Försök igen"},
    {TaskDialogButton::Cancel, u"Avbryt"},
    {TaskDialogButton::Close, u"&Stäng"},
};

// Used when a dialog has an explanation but names no expander texts.
const QString kDefaultExpandText = QStringLiteral("Mer information");
const QString kDefaultCollapseText = QStringLiteral("Stäng");

// A link with an address: <a ... href="address" ...>words</a>; the address in double or
// single quotes.
const QRegularExpression &anchorPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("<a\\s(?:[^>]*?\\s)?href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')[^>]*>(.*?)</a>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString htmlLines(const QString &plain)
{
    return plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Only the links are taken as markup, and of each only its address and its words, both as
// written: no other attribute and no markup inside a link reaches the label.
QString linkText(const QString &text)
{
    QString html;
    qsizetype from = 0;
    auto it = anchorPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString address = match.hasCaptured(1) ? match.captured(1) : match.captured(2);
        html += htmlLines(text.mid(from, match.capturedStart() - from))
                + QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(address.toHtmlEscaped(), htmlLines(match.captured(3)));
        from = match.capturedEnd();
    }
    return html + htmlLines(text.mid(from));
}

QStyle::StandardPixmap pixmapOf(TaskDialogIcon icon)
{
    switch (icon) {
    case TaskDialogIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case TaskDialogIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case TaskDialogIcon::Error: return QStyle::SP_MessageBoxCritical;
    case TaskDialogIcon::Information: return QStyle::SP_MessageBoxInformation;
    case TaskDialogIcon::Shield: return QStyle::SP_VistaShield;
    case TaskDialogIcon::Blank: break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

int resultOf(TaskDialogButton button)
{
    switch (button) {
    case TaskDialogButton::Ok: return TaskDialogResult::Ok;
    case TaskDialogButton::Cancel: return TaskDialogResult::Cancel;
    case TaskDialogButton::Yes: return TaskDialogResult::Yes;
    case TaskDialogButton::No: return TaskDialogResult::No;
    case TaskDialogButton::Retry: return TaskDialogResult::Retry;
    case TaskDialogButton::Close: return TaskDialogResult::Close;
    }
    return TaskDialogResult::None;
}

QString displayText(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

TaskDialog::TaskDialog(const TaskDialogDesc &desc, QWidget *parent)
    : QDialog(parent), FDesc(desc)
{
    setObjectName(desc.name);
    setWindowTitle(desc.title);

    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    addIcon(row);
    auto *texts = new QVBoxLayout;
    row->addLayout(texts, 1);
    FInstruction = makeTextLabel(desc.instruction, true);
    FContent = makeTextLabel(desc.content, false, desc.contentLinksActive);
    texts->addWidget(FInstruction);
    texts->addWidget(FContent);
    if (desc.passwordInput) {
        FInput = new QLineEdit(desc.inputText, this);
        FInput->setEchoMode(QLineEdit::Password);
        texts->addWidget(FInput);
    }
    addExpander(column);
    if (!desc.verificationText.isEmpty()) {
        FVerification = new QCheckBox(displayText(desc.verificationText), this);
        FVerification->setChecked(desc.verificationChecked);
        column->addWidget(FVerification);
    }
    addButtons(column);
    adjustSize();
    applyPosition();
}

QLabel *TaskDialog::makeTextLabel(const QString &text, bool bold, bool ownLinks)
{
    auto *label = new QLabel(this);
    label->setWordWrap(true);
    const bool withLinks = ownLinks && anchorPattern().match(text).hasMatch();
    label->setTextFormat(withLinks ? Qt::RichText : Qt::PlainText);
    label->setText(withLinks ? linkText(displayText(text)) : displayText(text));
    // A link opens as the shell opens an address (as the user at the display when the tool
    // runs as root), not through Qt's own path to the desktop.
    if (withLinks)
        connect(label, &QLabel::linkActivated, this, [](const QString &link) { openAddress(QUrl(link)); });
    label->setTextInteractionFlags(withLinks ? Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse
                                             : Qt::TextSelectableByMouse);
    // A click on a link must not take the keyboard focus from the buttons: Return would open
    // the link again instead of answering the dialog.
    if (withLinks)
        label->setFocusPolicy(Qt::NoFocus);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        label->setFont(font);
    }
    label->setVisible(!text.isEmpty());
    keepShortLinesWhole(label, text);
    return label;
}

// A word-wrapped label takes a narrow width of its own choosing: a line of a few words would
// break. It gets the width of its longest line, up to a reading width; longer lines wrap.
void TaskDialog::keepShortLinesWhole(QLabel *label, const QString &text)
{
    constexpr int kReadingWidth = 560;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString &line : displayText(text).split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line) + 4);
    label->setMinimumWidth(qMin(widest, kReadingWidth));
}

void TaskDialog::addIcon(QHBoxLayout *row)
{
    const QStyle::StandardPixmap kind = pixmapOf(FDesc.icon);
    if (kind == QStyle::SP_CustomBase)
        return;
    const QIcon icon = style()->standardIcon(kind, nullptr, this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("icon"));
    label->setPixmap(icon.pixmap(32, 32));
    label->setAlignment(Qt::AlignTop);
    row->addWidget(label);
}

void TaskDialog::addExpander(QVBoxLayout *column)
{
    if (FDesc.expandedText.isEmpty())
        return;
    FExpander = new QToolButton(this);
    FExpander->setCheckable(true);
    FExpander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FExpander->setAutoRaise(true);
    column->addWidget(FExpander, 0, Qt::AlignLeft);
    FExpanded = makeTextLabel(FDesc.expandedText, false);
    column->addWidget(FExpanded);
    connect(FExpander, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    setExpanded(false);
}

void TaskDialog::setExpanded(bool expanded)
{
    const QString &expand =
        FDesc.expandControlText.isEmpty() ? kDefaultExpandText : FDesc.expandControlText;
    const QString &collapse =
        FDesc.collapseControlText.isEmpty() ? kDefaultCollapseText : FDesc.collapseControlText;
    FExpander->setText(expanded ? collapse : expand);
    FExpander->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    FExpanded->setVisible(expanded);
    if (isVisible())
        adjustSize();
}

bool TaskDialog::isExpanded() const
{
    return FExpander && FExpander->isChecked();
}

void TaskDialog::addButtons(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < FDesc.customButtons.size(); ++i) {
        const QString text = displayText(FDesc.customButtons.at(i));
        const int result = TaskDialogResult::CustomResultBase + i;
        if (FDesc.commandLinks)
            column->addWidget(addButton(new QCommandLinkButton(text, this), result));
        else
            row->addWidget(addButton(new QPushButton(text, this), result));
    }
    for (const CommonButton &common : kCommonButtons) {
        if (FDesc.commonButtons.testFlag(common.button))
            row->addWidget(addButton(new QPushButton(commonButtonText(common.text), this),
                                     resultOf(common.button)));
    }
    column->addLayout(row);
    chooseDefaultButton();
}

// A letter answers one button only. The caller's own marks (custom buttons, the check box)
// come first; a common button whose letter is taken shows its text without a mark.
QString TaskDialog::commonButtonText(const char16_t *text) const
{
    QString shown = QString::fromUtf16(text);
    const QKeySequence letter = QKeySequence::mnemonic(shown);
    if (letter.isEmpty())
        return shown;
    QList<QAbstractButton *> earlier{FVerification};
    for (const auto &[result, button] : FButtons)
        earlier << button;
    for (const QAbstractButton *other : std::as_const(earlier)) {
        if (other && QKeySequence::mnemonic(other->text()) == letter)
            return shown.remove(QLatin1Char('&'));
    }
    return shown;
}

void TaskDialog::keyPressEvent(QKeyEvent *event)
{
    if (QAbstractButton *button = buttonOfLetter(*event)) {
        button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The desktop's dialogs also answer to a button's letter typed alone (Alt goes through Qt's
// mnemonics), except while it is being typed into the text field.
QAbstractButton *TaskDialog::buttonOfLetter(const QKeyEvent &event) const
{
    if (event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return nullptr;
    if (FInput && FInput->hasFocus())
        return nullptr;
    const QKeySequence letter(QKeyCombination(Qt::AltModifier, Qt::Key(event.key())));
    for (const auto &[result, button] : FButtons) {
        if (button->isVisible() && button->isEnabled()
            && QKeySequence::mnemonic(button->text()) == letter)
            return button;
    }
    return nullptr;
}

QAbstractButton *TaskDialog::addButton(QAbstractButton *button, int result)
{
    button->setProperty("taskDialogResult", result);
    // Return presses the button with the focus, and the default button when the focus is
    // elsewhere (in the password edit, say).
    qobject_cast<QPushButton *>(button)->setAutoDefault(true);
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    FButtons.append({result, button});
    return button;
}

// The caller's default button; without one (or one the dialog does not show) the first
// button, as the system's task dialogs do: Return always answers something.
void TaskDialog::chooseDefaultButton()
{
    if (FButtons.isEmpty())
        return;
    QAbstractButton *chosen = button(FDesc.defaultButton);
    if (!chosen)
        chosen = FButtons.first().second;
    auto *push = qobject_cast<QPushButton *>(chosen);
    push->setDefault(true);
    if (!FInput)
        push->setFocus();
}

QAbstractButton *TaskDialog::button(int result) const
{
    for (const auto &[r, b] : FButtons) {
        if (r == result)
            return b;
    }
    return nullptr;
}

void TaskDialog::applyPosition()
{
    if (FDesc.position.x() >= 0 && FDesc.position.y() >= 0) {
        move(FDesc.position);
        return;
    }
    if (!FDesc.centerOnScreen)
        return;
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TaskDialog::reject()
{
    // Closing by the title bar or Escape answers Cancel, whatever buttons are shown.
    done(TaskDialogResult::Cancel);
}

TaskDialogOutcome TaskDialog::outcome() const
{
    TaskDialogOutcome outcome;
    outcome.result = result();
    outcome.verificationChecked = FVerification && FVerification->isChecked();
    outcome.inputText = FInput ? FInput->text() : QString();
    return outcome;
}

}  // namespace vimo
