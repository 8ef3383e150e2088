#pragma once

#include <QDialog>

class QLineEdit;

namespace vimo {

// Shows an address (a web page, or a document's path) that the tool would not open itself, in
// a field to select and copy, with a button that copies it, under a text that says why (the
// tool's general reason when why is empty). The address is a peer's text: it is shown as
// written, never as a link.
class AddressWindow : public QDialog {
    Q_OBJECT
public:
    explicit AddressWindow(const QString &address, QWidget *parent = nullptr, const QString &why = QString());

    QLineEdit *addressField() const { return FField; }

private:
    QLineEdit *FField;
};

// Shows the window through the dialog presenter in use and waits until it is closed.
void showAddressToCopy(const QString &address, const QString &why = QString());

}  // namespace vimo
