/*
 * Exercises the TLOUtils layout helpers on small widget trees whose top widgets live on the stack,
 * so their children are deleted with them. The helpers covered are visibility and enabled state
 * over lists, finding the tab page that holds a control, emptying and walking a layout,
 * help-context propagation, auto-sizing a form around a layout control, the tab shape, and binding
 * a shared close button to a main window's close action.
 */
#include "foundation/VimoDxLayoutUtils.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(VimoDxLayoutUtilsTest, ItemListsAndGroupsChangeVisibilityAndEnabledState)
{
    QWidget form;
    auto *a = new QLabel(&form);
    auto *b = new QLabel(&form);
    auto *c = new QLabel(&form);

    // The nullptr entry is skipped, and b after it is still hidden.
    TLOUtils::SetItmListVisible({a, nullptr, b}, false);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(c->isHidden());

    // An empty list is a no-op, so a stays hidden.
    TLOUtils::SetItmListVisible({}, true);
    EXPECT_TRUE(a->isHidden()) << "an empty list changes nothing";

    TLOUtils::SetItmListVisible({a, b}, true);
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(b->isHidden());

    TLOUtils::SetItmListEnabled({a, c}, false);
    EXPECT_FALSE(a->isEnabled());
    // b was not listed and keeps its enabled state.
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(c->isEnabled());

    TLOUtils::SetGroupsVisible({c}, false);
    // c was disabled above; SetGroupsEnabled turns both a and c back on, and SetGroupsVisible
    // hides c itself.
    TLOUtils::SetGroupsEnabled({a, c}, true);
    EXPECT_TRUE(c->isHidden());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(c->isEnabled());
}

TEST(VimoDxLayoutUtilsTest, FindFlikForCtrlFindsTheTabHoldingAControl)
{
    QWidget layoutControl;
    auto *tabs = new QTabWidget(&layoutControl);
    // The pages are created without a parent; addTab reparents them into tabs.
    auto *first = new QWidget;
    auto *second = new QWidget;
    tabs->addTab(first, QStringLiteral("Den här datorn"));
    tabs->addTab(second, QStringLiteral("Din server"));
    auto *box = new QWidget(second);
    auto *deep = new QLineEdit(box);
    auto *onFirst = new QPushButton(first);

    auto *otherTabs = new QTabWidget(&layoutControl);
    auto *otherPage = new QWidget;
    otherTabs->addTab(otherPage, QStringLiteral("Övrigt"));
    auto *underOtherTabs = new QPushButton(otherPage);
    auto *besideTabs = new QLabel(&layoutControl);
    QWidget outside;
    auto *outsider = new QLabel(&outside);

    // The page is found at any depth below it: deep sits in box, which sits in the second page,
    // and a page passed in maps to itself. A control under another tab widget, beside the tabs,
    // outside the layout control, or null gives nullptr.
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, deep), second);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, onFirst), first);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, second), second);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, underOtherTabs), nullptr);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, besideTabs), nullptr);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, outsider), nullptr);
    EXPECT_EQ(TLOUtils::FindFlikForCtrl(&layoutControl, tabs, nullptr), nullptr);
}

TEST(VimoDxLayoutUtilsTest, DeleteGroupItemsEmptiesNestedGroupsAndKeepsTheGroup)
{
    QWidget group;
    auto *layout = new QVBoxLayout(&group);
    // QPointer turns null once its widget is deleted, which is how the deletion is observed.
    QPointer<QWidget> first = new QLabel(QStringLiteral("1"));
    QPointer<QWidget> nestedControl = new QLineEdit;
    QPointer<QWidget> last = new QPushButton(QStringLiteral("2"));
    layout->addWidget(first);
    auto *nested = new QHBoxLayout;
    nested->addWidget(nestedControl);
    layout->addLayout(nested);
    layout->addSpacing(5);
    layout->addWidget(last);
    // A child of group that was never added to the layout.
    QPointer<QWidget> notInGroup = new QLabel(&group);

    TLOUtils::DeleteGroupItems(layout);
    // Widgets in the nested layout and the spacing item go as well, leaving no items, while the
    // group keeps its layout object.
    EXPECT_EQ(layout->count(), 0);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(nestedControl.isNull());
    EXPECT_TRUE(last.isNull());
    EXPECT_FALSE(notInGroup.isNull()) << "only the group's items go";
    EXPECT_EQ(group.layout(), layout);
}

TEST(VimoDxLayoutUtilsTest, IterateGroupVisitsDirectControlsInOrder)
{
    QWidget group;
    auto *layout = new QVBoxLayout(&group);
    auto *a = new QLabel;
    auto *b = new QLineEdit;
    layout->addWidget(a);
    auto *nested = new QHBoxLayout;
    // This button sits in a nested layout and must not be visited, so it is not tracked.
    nested->addWidget(new QPushButton);
    layout->addLayout(nested);
    layout->addStretch();
    layout->addWidget(b);

    QList<QWidget *> seen;
    TLOUtils::IterateGroup(layout, [&](QWidget *w) { seen.append(w); });
    // Only widgets placed directly in the layout are visited, in the order added; the nested
    // layout and the stretch are skipped.
    EXPECT_EQ(seen, (QList<QWidget *>{a, b}));
}

TEST(VimoDxLayoutUtilsTest, HelpContextReachesNestedControlsOnly)
{
    QWidget form;
    auto *group = new QWidget(&form);
    auto *inner = new QWidget(group);
    auto *deep = new QLineEdit(inner);
    auto *elsewhere = new QLineEdit(&form);

    TLOUtils::SetHelpContextOnGroup(group, 42);
    // Both the direct child and the grandchild carry 42, while a sibling outside the group has no
    // property set at all.
    EXPECT_EQ(inner->property(TLOUtils::HelpContextProperty).toInt(), 42);
    EXPECT_EQ(deep->property(TLOUtils::HelpContextProperty).toInt(), 42);
    EXPECT_FALSE(elsewhere->property(TLOUtils::HelpContextProperty).isValid());
}

TEST(VimoDxLayoutUtilsTest, SetAutoSizePlacesTheControlAndShrinksTheForm)
{
    struct Case {
        bool FormHasLayout;
    };
    // The form starts at 800x600, so shrinking is visible. Content margins are zero, so the layout
    // control's size equals the fixed 200x100 child.
    for (const Case c : {Case{false}, Case{true}}) {
        QWidget form;
        form.resize(800, 600);
        auto *layoutControl = new QWidget(&form);
        auto *content = new QVBoxLayout(layoutControl);
        content->setContentsMargins(0, 0, 0, 0);
        auto *fixed = new QWidget;
        fixed->setFixedSize(200, 100);
        content->addWidget(fixed);
        if (c.FormHasLayout) {
            auto *formLayout = new QVBoxLayout(&form);
            formLayout->setContentsMargins(0, 0, 0, 0);
            formLayout->addWidget(layoutControl);
        }

        // Without a form layout, the control is moved to (0, 15) and the form grows by that
        // offset: 100 + 15 gives 115 high. With a form layout, the offset is 0 and the form
        // shrinks to exactly 200x100.
        TLOUtils::SetAutoSize(&form, layoutControl, c.FormHasLayout ? 0 : 15);
        EXPECT_EQ(layoutControl->size(), QSize(200, 100)) << c.FormHasLayout;
        if (c.FormHasLayout) {
            EXPECT_EQ(form.size(), QSize(200, 100));
        } else {
            EXPECT_EQ(layoutControl->pos(), QPoint(0, 15));
            EXPECT_EQ(form.size(), QSize(200, 115));
        }
    }
}

TEST(VimoDxLayoutUtilsTest, SlantedTabsUseTheTriangularShape)
{
    QTabWidget tabs;
    TLOUtils::SetSlantedTabs(&tabs);
    EXPECT_EQ(tabs.tabShape(), QTabWidget::Triangular);
}

// The shared close button is the dialog's default: Return closes the dialog, from the button
// row as from a list, unless the main window's close action is disabled (busy).
TEST(VimoDxLayoutUtilsTest, ReturnClosesADialogThroughItsSharedCloseButtonUnlessTheMainWindowIsBusy)
{
    for (const bool busy : {false, true}) {
        QWidget master;
        auto *closeAction = new QAction(QStringLiteral("Stäng"), &master);
        // The action's enabled state stands for the main window being idle or busy.
        closeAction->setObjectName(QStringLiteral("CloseAction"));
        closeAction->setEnabled(!busy);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *print = new QPushButton(QStringLiteral("Skriv ut"), &dialog);
        auto *close = new QPushButton(&dialog);
        layout->addWidget(print);
        layout->addWidget(close);
        // Binding makes close the dialog's default button, so Return from anywhere in the dialog
        // presses it.
        BindSharedCloseButton(close, &master);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        // Return goes to the dialog, not to the close button.
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Idle: finished is emitted once and the dialog hides. Busy: nothing is emitted and the
        // dialog stays visible.
        EXPECT_EQ(finished.count(), busy ? 0 : 1) << "busy " << busy;
        EXPECT_EQ(dialog.isVisible(), busy);
    }
}
