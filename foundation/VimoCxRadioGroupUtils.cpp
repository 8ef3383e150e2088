/*
 * Implements the radio-group helpers by looking only at the direct QRadioButton children of a
 * parent widget, so buttons nested in a child layout widget are not seen. Index-based calls go
 * through RadioGroupItem, which throws on an out-of-range index. Tag-based calls compare the
 * integer value of the dynamic tag property, which reads as 0 on a button that has no such
 * property.
 */
#include "foundation/VimoCxRadioGroupUtils.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVariant>

namespace {

QList<QRadioButton *> DirectRadioButtons(QWidget *AParent)
{
    // findChildren with FindDirectChildrenOnly returns the buttons in the parent's child order,
    // and item indices count in that order.
    return AParent->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
}

QRadioButton *RadioGroupItem(QGroupBox *ARadioGroup, int AItemIdx)
{
    const QList<QRadioButton *> items = DirectRadioButtons(ARadioGroup);
    // Example: with three buttons, indices 0 to 2 are valid, while -1 and 3 both raise the error.
    if (AItemIdx < 0 || AItemIdx >= items.size())
        throw vimo::Exception(vimo::Format("List index out of bounds (%d)", AItemIdx));
    return items.at(AItemIdx);
}

int TagOf(const QRadioButton *AButton)
{
    return AButton->property(TRadioGroupObject::TagProperty).toInt();
}

}  // namespace

void TRadioGroupObject::EnableRadioGroupItem(QGroupBox *ARadioGroup, int AItemIdx, bool AEnabled)
{
    RadioGroupItem(ARadioGroup, AItemIdx)->setEnabled(AEnabled);
}

bool TRadioGroupObject::IsRadioGroupItemEnabled(QGroupBox *ARadioGroup, int AItemIdx)
{
    // the item's own setting, whatever the group's state is
    return RadioGroupItem(ARadioGroup, AItemIdx)->isEnabledTo(ARadioGroup);
}

int TRadioGroupObject::GetCaptionHeight(QGroupBox *ARadioGroup)
{
    // Fills the style option the way a group box paints itself, so the label rectangle the style
    // returns matches the caption that is drawn.
    QStyleOptionGroupBox option;
    option.initFrom(ARadioGroup);
    option.text = ARadioGroup->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = ARadioGroup->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!ARadioGroup->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    if (ARadioGroup->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect caption = ARadioGroup->style()->subControlRect(
        QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, ARadioGroup);
    return caption.height();
}

int TRadioGroupObject::GetHeightForButtonCount(QGroupBox *ARadioGroup, int ACount)
{
    // Example: 3 buttons, a font line height of 16 and a caption of 18 give 3*16+18 = 66. Button
    // spacing and margins are not added.
    return ACount * ARadioGroup->fontMetrics().height() + GetCaptionHeight(ARadioGroup);
}

int TRadioGroupObject::SelectedTagFromRadioButton(QWidget *AParentCtrl)
{
    // Stays -1 when no button is checked. The loop does not stop at a match, so a later checked
    // button overrides an earlier one.
    int tag = -1;
    for (const QRadioButton *button : DirectRadioButtons(AParentCtrl)) {
        if (button->isChecked())
            tag = TagOf(button);
    }
    return tag;
}

void TRadioGroupObject::SelectRadioButtonByTag(QWidget *AParentCtrl, int ATag)
{
    for (QRadioButton *button : DirectRadioButtons(AParentCtrl)) {
        // A button with no tag property matches ATag 0. Other buttons are not unchecked here;
        // QRadioButtons are auto-exclusive by default, so checking one unchecks its checked
        // siblings.
        if (TagOf(button) == ATag)
            button->setChecked(true);
    }
}
