/*
 * Tests the TRadioGroupObject helpers, which identify radio buttons by an integer tag property.
 * Selecting and reading the checked tag look only at direct children of the given widget, and -1
 * means none is checked. Enabling and querying work by item index inside a group box and throw
 * vimo::Exception for an index out of range. Height is computed as the caption plus one font line
 * per button.
 */
#include "foundation/VimoCxRadioGroupUtils.h"

#include "platform/core/Exception.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Creates a radio button captioned with its tag and stores the tag as a property; the parent
// widget owns the button.
QRadioButton *AddRadio(QWidget *AParent, int ATag)
{
    auto *button = new QRadioButton(QStringLiteral("Val %1").arg(ATag), AParent);
    button->setProperty(TRadioGroupObject::TagProperty, ATag);
    return button;
}

}  // namespace

TEST(VimoCxRadioGroupUtilsTest, TagsSelectAndReportTheCheckedButton)
{
    QWidget parent;
    new QLabel(&parent);
    AddRadio(&parent, 1);
    AddRadio(&parent, 7);
    AddRadio(&parent, 3);
    QWidget nestedHolder(&parent);
    // This checked button sits one level down, so the lookup on the parent ignores it.
    AddRadio(&nestedHolder, 9)->setChecked(true);

    EXPECT_EQ(TRadioGroupObject::SelectedTagFromRadioButton(&parent), -1)
        << "a checked button in a nested widget is not a direct child";
    TRadioGroupObject::SelectRadioButtonByTag(&parent, 7);
    EXPECT_EQ(TRadioGroupObject::SelectedTagFromRadioButton(&parent), 7);
    TRadioGroupObject::SelectRadioButtonByTag(&parent, 3);
    EXPECT_EQ(TRadioGroupObject::SelectedTagFromRadioButton(&parent), 3);
    // An unknown tag leaves the current selection at 3.
    TRadioGroupObject::SelectRadioButtonByTag(&parent, 42);
    EXPECT_EQ(TRadioGroupObject::SelectedTagFromRadioButton(&parent), 3) << "no such tag";

    QWidget empty;
    EXPECT_EQ(TRadioGroupObject::SelectedTagFromRadioButton(&empty), -1);
}

TEST(VimoCxRadioGroupUtilsTest, GroupItemsEnableByIndexAndRejectBadIndices)
{
    QGroupBox group(QStringLiteral("Inloggning"));
    auto *layout = new QVBoxLayout(&group);
    for (int tag : {0, 1, 2})
        layout->addWidget(AddRadio(&group, tag));

    TRadioGroupObject::EnableRadioGroupItem(&group, 1, false);
    EXPECT_TRUE(TRadioGroupObject::IsRadioGroupItemEnabled(&group, 0));
    EXPECT_FALSE(TRadioGroupObject::IsRadioGroupItemEnabled(&group, 1));
    group.setEnabled(false);
    EXPECT_TRUE(TRadioGroupObject::IsRadioGroupItemEnabled(&group, 2))
        << "the item's own setting, not the group's";

    EXPECT_THROW(TRadioGroupObject::EnableRadioGroupItem(&group, 3, true), vimo::Exception);
    EXPECT_THROW(TRadioGroupObject::IsRadioGroupItemEnabled(&group, -1), vimo::Exception);
}

TEST(VimoCxRadioGroupUtilsTest, HeightGrowsByOneTextLinePerButton)
{
    QGroupBox group(QStringLiteral("Välj"));
    const int caption = TRadioGroupObject::GetCaptionHeight(&group);
    EXPECT_GT(caption, 0);
    const int line = group.fontMetrics().height();
    // Zero buttons give just the caption height; each extra button adds one font line, so three
    // buttons minus two equals one line.
    EXPECT_EQ(TRadioGroupObject::GetHeightForButtonCount(&group, 0), caption);
    EXPECT_EQ(TRadioGroupObject::GetHeightForButtonCount(&group, 3) -
                  TRadioGroupObject::GetHeightForButtonCount(&group, 2),
              line);
}
