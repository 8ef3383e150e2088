#pragma once

class QGroupBox;
class QWidget;

// Helpers over radio buttons. A radio group is a QGroupBox whose items are its QRadioButton
// children, in child order. A radio button's tag is its dynamic property TagProperty.
class TRadioGroupObject {
public:
    TRadioGroupObject() = delete;

    // An item index outside the group raises the list-index error.
    static void EnableRadioGroupItem(QGroupBox *ARadioGroup, int AItemIdx, bool AEnabled);
    static bool IsRadioGroupItemEnabled(QGroupBox *ARadioGroup, int AItemIdx);
    // The height of the group's caption as its style lays it out.
    static int GetCaptionHeight(QGroupBox *ARadioGroup);
    // ACount times the height of a line of text in the group's font, plus the caption height.
    static int GetHeightForButtonCount(QGroupBox *ARadioGroup, int ACount);
    // The tag of the checked radio button among AParentCtrl's direct children (the last checked
    // one in child order); -1 when none is checked.
    static int SelectedTagFromRadioButton(QWidget *AParentCtrl);
    // Checks each radio button among AParentCtrl's direct children whose tag is ATag.
    static void SelectRadioButtonByTag(QWidget *AParentCtrl, int ATag);

    static constexpr const char *TagProperty = "tag";
};
