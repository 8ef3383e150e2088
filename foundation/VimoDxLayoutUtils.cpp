/*
 * Carries out the TLOUtils layout helpers and three free functions that wire buttons and forms.
 * The show, hide and enable helpers all go through two loops in the anonymous namespace that skip
 * null entries. Groups are walked through the items of their QLayout, and the page search walks
 * parent widgets upward from a control. CreateActionButton and BindSharedCloseButton keep a button
 * in step with a QAction: its state is copied once when bound and again on each changed signal.
 */
#include "foundation/VimoDxLayoutUtils.h"

#include "platform/app/ActionGuard.h"

#include <QVBoxLayout>

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

void SetEachVisible(const QList<QWidget *> &AWidgets, bool AVisible)
{
    for (QWidget *widget : AWidgets) {
        if (widget)
            widget->setVisible(AVisible);
    }
}

void SetEachEnabled(const QList<QWidget *> &AWidgets, bool AEnabled)
{
    for (QWidget *widget : AWidgets) {
        if (widget)
            widget->setEnabled(AEnabled);
    }
}

}  // namespace

void TLOUtils::SetItmListVisible(const QList<QWidget *> &a, bool AVisible)
{
    SetEachVisible(a, AVisible);
}

void TLOUtils::SetItmListEnabled(const QList<QWidget *> &a, bool AEnabled)
{
    SetEachEnabled(a, AEnabled);
}

void TLOUtils::SetGroupsEnabled(const QList<QWidget *> &a, bool AEnabled)
{
    SetEachEnabled(a, AEnabled);
}

void TLOUtils::SetGroupsVisible(const QList<QWidget *> &a, bool AVisible)
{
    SetEachVisible(a, AVisible);
}

QWidget *TLOUtils::FindFlikForCtrl(QWidget *ALOCtrl, QTabWidget *APageCtrl, QWidget *ACtrl)
{
    if (!ALOCtrl || !APageCtrl || !ACtrl || !ALOCtrl->isAncestorOf(ACtrl))
        return nullptr;
    // Starts at ACtrl itself, so ACtrl may be a page. The ancestor check above makes the walk end
    // at ALOCtrl, so pages above ALOCtrl are never found.
    for (QWidget *w = ACtrl; w && w != ALOCtrl; w = w->parentWidget()) {
        if (APageCtrl->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

void TLOUtils::SetHelpContextOnGroup(QWidget *AGroup, int AHelpContext)
{
    // findChildren searches recursively, so controls in nested groups get the property too; AGroup
    // itself does not, and it must not be null.
    const QList<QWidget *> controls = AGroup->findChildren<QWidget *>();
    for (QWidget *control : controls)
        control->setProperty(HelpContextProperty, AHelpContext);
}

void TLOUtils::SetSlantedTabs(QTabWidget *AGroup)
{
    AGroup->setTabShape(QTabWidget::Triangular);
}

void TLOUtils::SetAutoSize(QWidget *AForm, QWidget *ALOCtrl, int ATopY)
{
    ALOCtrl->move(0, ATopY);
    ALOCtrl->resize(10, ALOCtrl->height());
    if (ALOCtrl->layout())
        ALOCtrl->layout()->setSizeConstraint(QLayout::SetFixedSize);
    ALOCtrl->adjustSize();
    AForm->resize(10, AForm->height());
    if (AForm->layout()) {
        AForm->layout()->setSizeConstraint(QLayout::SetFixedSize);
        AForm->adjustSize();
    } else {
        // without a layout the form is as large as the space its controls take from (0, 0)
        const QRect used = AForm->childrenRect();
        // childrenRect is in the form's coordinates and its right and bottom are inclusive, so +1
        // turns them into a size: children reaching (199, 99) give a 200 x 100 form.
        AForm->resize(used.right() + 1, used.bottom() + 1);
    }
}

void TLOUtils::DeleteGroupItems(QLayout *ALayoutGroup)
{
    // Items are taken from the end so that takeAt never shifts the indices still to be visited.
    for (int i = ALayoutGroup->count() - 1; i >= 0; --i) {
        QLayoutItem *item = ALayoutGroup->takeAt(i);
        // A nested layout is its own layout item, so deleting it after emptying it also frees the
        // item that takeAt returned.
        if (QLayout *nested = item->layout()) {
            DeleteGroupItems(nested);
            delete nested;
            continue;
        }
        // A spacer item has no widget and delete on null does nothing; the item itself is freed
        // next.
        delete item->widget();
        delete item;
    }
}

void TLOUtils::IterateGroup(QLayout *AGroup, const std::function<void(QWidget *)> &AEvent)
{
    for (int i = 0; i < AGroup->count(); ++i) {
        // Spacers and nested layouts have no widget and are passed over.
        if (QWidget *control = AGroup->itemAt(i)->widget())
            AEvent(control);
    }
}

QPushButton *CreateActionButton(QAction *AAction, QWidget *AParent, const QString &AButtonText,
                                QPushButton *AButton)
{
    // A caller's button is reused as it is; otherwise a new one is parented to AParent, which then
    // owns it.
    auto *button = AButton ? AButton : new QPushButton(AParent);
    button->setObjectName(AAction->objectName() + QStringLiteral("Button"));
    button->setText(AButtonText.isEmpty() ? AAction->text() : AButtonText);
    button->setAutoDefault(false);
    auto follow = [button, AAction] {
        button->setEnabled(AAction->isEnabled());
        // The hint is cleared when it only repeats the action's caption.
        button->setToolTip(AAction->toolTip() == AAction->text() ? QString()
                                                                    : AAction->toolTip());
        button->setIcon(AAction->icon());
    };
    follow();
    // The button is the context object, so this connection ends when the button is deleted.
    QObject::connect(AAction, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, AAction, [AAction] {
        // The enabled state may have changed since the button was last painted.
        if (AAction->isEnabled())
            AAction->trigger();
    });
    return button;
}

void BindSharedCloseButton(QPushButton *AButton, QWidget *AMaster)
{
    AButton->setText(QStringLiteral("Stäng"));
    AButton->setAutoDefault(false);
    // Return closes the dialog, as its only way out; its other buttons have work of their own.
    AButton->setDefault(true);
    // Without AMaster, or without a child named CloseAction, the enabled state is left alone and
    // the button only closes its dialog.
    QAction *shared = AMaster ? AMaster->findChild<QAction *>(QStringLiteral("CloseAction")) : nullptr;
    if (shared) {
        AButton->setEnabled(shared->isEnabled());
        QObject::connect(shared, &QAction::changed, AButton,
                         [AButton, shared] { AButton->setEnabled(shared->isEnabled()); });
    }
    vimo::closeOnClicked(AButton);
}

QWidget *CreateFormLayoutControl(QWidget *AForm)
{
    // The margin-free outer layout makes the layout control fill the form; AForm must have no
    // layout yet, since Qt does not install a second one.
    auto *outer = new QVBoxLayout(AForm);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *control = new QWidget(AForm);
    control->setObjectName(QStringLiteral("LayoutControl"));
    outer->addWidget(control);
    // The inner layout installs itself on control; callers reach it through control->layout().
    new QVBoxLayout(control);
    return control;
}
