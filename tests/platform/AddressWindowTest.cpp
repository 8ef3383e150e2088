#include "platform/ui/AddressWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPushButton *buttonNamed(const QWidget &window, const QString &text)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The address is a peer's text: the window shows it as written, in a field to select, never as
// markup or a link; "Kopiera" puts exactly it on the clipboard and "Stäng" closes the window.
TEST(AddressWindow, ShowsTheAddressAsWrittenToSelectAndCopy)
{
    const QString address = QStringLiteral("https://example.invalid/<b>x</b>?a=1&b=<a href=\"y\">z</a>");
    vimo::AddressWindow window(address);
    window.show();
    QLineEdit *field = window.addressField();
    EXPECT_EQ(field->text(), address);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->selectedText(), address);
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
        EXPECT_FALSE(label->text().contains(QStringLiteral("example.invalid")));
    }
    QApplication::clipboard()->setText(QStringLiteral("något annat"));
    QPushButton *copy = buttonNamed(window, QStringLiteral("&Kopiera"));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), address);
    QPushButton *close = buttonNamed(window, QStringLiteral("&Stäng"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

}  // namespace
