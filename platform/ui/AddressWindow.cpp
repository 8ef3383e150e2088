/*
 * Builds a dialog that shows an address in a read-only, preselected field under a plain-text
 * reason. A copy button puts the field's text on the clipboard, and a default close button rejects
 * the dialog. showAddressToCopy builds one over the active window and hands it to execForm.
 */
#include "platform/ui/AddressWindow.h"

#include "platform/ui/DialogPresenter.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vimo {

namespace {
const QString kTitle = QStringLiteral("Öppna adress");
const QString kText = QStringLiteral(
    "Verktyget körs som administratör och kan inte avgöra vem som startade det. Därför öppnar "
    "det inte adressen.\nKopiera adressen och öppna den själv.");
}  // namespace

AddressWindow::AddressWindow(const QString &address, QWidget *parent, const QString &why)
    : QDialog(parent), FField(new QLineEdit(address, this))
{
    setObjectName(QStringLiteral("AddressWindow"));
    setWindowTitle(kTitle);
    auto *column = new QVBoxLayout(this);
    // An empty why falls back to kText; plain text keeps any markup in a given reason as written.
    auto *text = new QLabel(why.isEmpty() ? kText : why, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    FField->setReadOnly(true);
    // The minimum width covers at most the first 80 characters plus 16 pixels, so a very long
    // address scrolls inside the field rather than setting the dialog's width.
    FField->setMinimumWidth(FField->fontMetrics().horizontalAdvance(address.left(80)) + 16);
    // The cursor goes to the start so a long address shows its beginning, then all of it is
    // selected for a direct copy.
    FField->setCursorPosition(0);
    FField->selectAll();
    column->addWidget(FField);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *copy = new QPushButton(QStringLiteral("&Kopiera"), this);
    auto *close = new QPushButton(QStringLiteral("&Stäng"), this);
    close->setDefault(true);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(FField->text());
        FField->selectAll();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void showAddressToCopy(const QString &address, const QString &why)
{
    AddressWindow window(address, QApplication::activeWindow(), why);
    execForm(window);
}

}  // namespace vimo
