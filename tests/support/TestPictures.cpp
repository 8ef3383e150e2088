#include "tests/support/TestPictures.h"

#include "platform/ui/TaskDialog.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vimo {

namespace {

struct ShownText {
    QRect rect;  // in the coordinates of the widget the picture is taken of
    QString text;
};

// "&Spara" shows as "Spara" with the S underlined; "&&" shows one ampersand.
QString withoutMnemonics(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

}  // namespace

// A label shows its text as it stands (a mnemonic mark only means something with a buddy), or
// the text that its HTML makes.
QString shownText(const QLabel &label)
{
    if (!showsMarkup(label))
        return label.buddy() ? withoutMnemonics(label.text()) : label.text();
    QTextDocument document;
    document.setHtml(label.text());
    // Line breaks come out as "\n".
    return document.toPlainText();
}

bool showsMarkup(const QLabel &label)
{
    return label.textFormat() == Qt::RichText
           || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

namespace {

// The captions of the tabs, each where it is drawn.
QList<ShownText> tabTexts(const QTabBar &tabs, const QRect &rect)
{
    QList<ShownText> shown;
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.isTabVisible(i))
            shown.append({tabs.tabRect(i).translated(rect.topLeft()), withoutMnemonics(tabs.tabText(i))});
    return shown;
}

// The entries that show in the list's viewport, each where it is drawn.
QList<ShownText> entryTexts(const QListWidget &list, const QRect &rect)
{
    QList<ShownText> shown;
    const QPoint viewport = rect.topLeft() + list.viewport()->mapTo(&list, QPoint());
    for (int i = 0; i < list.count(); ++i) {
        const QRect entry = list.visualItemRect(list.item(i));
        if (list.viewport()->rect().intersects(entry))
            shown.append({entry.translated(viewport), list.item(i)->text()});
    }
    return shown;
}

// The one text a control shows in its whole rectangle; empty when none.
QString controlText(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return shownText(*label);
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return withoutMnemonics(button->text());
    if (const auto *edit = qobject_cast<const QLineEdit *>(&control))
        return edit->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&control))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(&control))
        return rich->toPlainText();
    // An editable combo box shows its text in an edit field of its own.
    if (const auto *combo = qobject_cast<const QComboBox *>(&control); combo && !combo->isEditable())
        return combo->currentText();
    return {};
}

// The texts one control shows, each with the rectangle it is drawn in.
QList<ShownText> textsOf(const QWidget &control, const QRect &rect)
{
    if (const auto *tabs = qobject_cast<const QTabBar *>(&control))
        return tabTexts(*tabs, rect);
    if (const auto *list = qobject_cast<const QListWidget *>(&control))
        return entryTexts(*list, rect);
    if (const auto *group = qobject_cast<const QGroupBox *>(&control)) {
        // The title sits on the group's top edge; the group's middle is far below it.
        const QRect title(rect.topLeft(), QSize(rect.width(), group->fontMetrics().height()));
        return group->title().isEmpty() ? QList<ShownText>()
                                        : QList<ShownText>{{title, withoutMnemonics(group->title())}};
    }
    const QString text = controlText(control);
    return text.isEmpty() ? QList<ShownText>() : QList<ShownText>{{rect, text}};
}

}  // namespace

QString testOutputDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("VIMO_TEST_OUTPUT_DIR")
                            ? QStringLiteral(VIMO_BUILD_DIR "/test-output")
                            : qEnvironmentVariable("VIMO_TEST_OUTPUT_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString saveTestPicture(QWidget &widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    const QString file = QStringLiteral("%1/%2.png").arg(testOutputDir(), name);
    if (picture.isNull() || !picture.save(file))
        return QString();
    return file;
}

QStringList shownTexts(const QWidget &widget)
{
    std::vector<ShownText> all;
    for (const QWidget *control : widget.findChildren<QWidget *>()) {
        const QRect rect(control->mapTo(&widget, QPoint()), control->size());
        if (!control->isVisibleTo(&widget) || !rect.intersects(widget.rect()))
            continue;
        for (const ShownText &shown : textsOf(*control, rect))
            all.push_back(shown);
    }
    // Rows: a text that starts above the middle of the row's first text joins that row.
    std::stable_sort(all.begin(), all.end(), [](const ShownText &a, const ShownText &b) {
        return a.rect.top() < b.rect.top();
    });
    QStringList texts;
    for (auto rowStart = all.begin(); rowStart != all.end();) {
        const QRect first = rowStart->rect;
        auto rowEnd = std::find_if(rowStart, all.end(), [&](const ShownText &t) {
            return t.rect.top() > first.center().y();
        });
        std::stable_sort(rowStart, rowEnd, [](const ShownText &a, const ShownText &b) {
            return a.rect.left() < b.rect.left();
        });
        for (auto it = rowStart; it != rowEnd; ++it)
            texts << it->text;
        rowStart = rowEnd;
    }
    return texts;
}

::testing::AssertionResult showsTexts(const QWidget &widget, const QStringList &texts)
{
    const QStringList shown = shownTexts(widget);
    if (shown == texts)
        return ::testing::AssertionSuccess();
    const auto quoted = [](const QStringList &list) {
        if (list.isEmpty())
            return std::string(" nothing");
        return (QStringLiteral("\n  \"") + list.join(QStringLiteral("\"\n  \"")) + QStringLiteral("\"")).toStdString();
    };
    return ::testing::AssertionFailure() << widget.objectName().toStdString() << " shows:" << quoted(shown)
                                         << "\nexpected:" << quoted(texts);
}

::testing::AssertionResult showsAsWritten(const TaskDialogDesc &desc, const QString &text)
{
    TaskDialog dialog(desc);
    dialog.show();
    if (dialog.expander())
        dialog.expander()->click();
    QStringList marked;
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (showsMarkup(*label) || label->openExternalLinks())
            marked << label->text();
    }
    const QStringList shown = shownTexts(dialog);
    const QString written = displayText(text);
    const bool found = std::any_of(shown.begin(), shown.end(),
                                   [&](const QString &one) { return one.contains(written); });
    if (found && marked.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << written.toStdString() << "\" is not shown as written; the dialog shows:\n  "
           << shown.join(QStringLiteral("\n  ")).toStdString() << "\nread as markup:\n  "
           << marked.join(QStringLiteral("\n  ")).toStdString();
}

}  // namespace vimo
