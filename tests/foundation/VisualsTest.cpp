/*
 * Checks the shared visuals module. It covers the image list of action pictures at fixed places,
 * the module's registration as the global VisualsDataModule while it lives, the grid cell styles
 * and style sheets it provides, and the look-and-feel that spaces button rows and borders editors.
 * Each test builds its own TVisualsDataModule. Creating one also sets the application style to
 * Fusion and sets the global pointer, which is null again once its owner deletes it.
 */
#include "foundation/Visuals.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Returns true at the first pixel with non-zero alpha, so a fully transparent picture counts as
// not drawn.
bool HasOpaquePixel(const QImage &AImage)
{
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AImage.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

}  // namespace

TEST(VisualsTest, ImageListHoldsTheActionPicturesAtTheirFixedPlaces)
{
    TVisualsDataModule module;
    const TVimoImageList &list = module.ImageList;
    ASSERT_EQ(list.Count(), 18);
    EXPECT_EQ(list.ImageSize(), QSize(32, 32));
    // Of the 18 places, only these twelve hold pictures. The rest must stay null icons so each
    // picture keeps its index.
    const QList<int> pictured = {3, 4, 5, 6, 7, 8, 10, 11, 14, 15, 16, 17};
    for (int i = 0; i < list.Count(); ++i) {
        const QIcon icon = list.Icon(i);
        if (!pictured.contains(i)) {
            EXPECT_TRUE(icon.isNull()) << "place " << i << " is kept empty";
            continue;
        }
        ASSERT_FALSE(icon.isNull()) << "picture " << i;
        const QList<QSize> sizes = icon.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32))) << "picture " << i;
        // Each picture carries a 64-pixel drawing besides the 32-pixel one.
        EXPECT_TRUE(sizes.contains(QSize(64, 64))) << "picture " << i << " for 200 % scaling";
        QPixmap bitmap;
        LoadImageListBitmap(bitmap, list, i);
        // LoadImageListBitmap gives a pixmap that is 32 by 32 in device-independent units,
        // whatever its device pixel ratio.
        EXPECT_EQ(bitmap.deviceIndependentSize().toSize(), QSize(32, 32)) << "picture " << i;
        EXPECT_TRUE(HasOpaquePixel(bitmap.toImage())) << "picture " << i << " is drawn";
    }
    // at 200 % the picture comes from its own 64-pixel drawing
    const QPixmap sharp = list.Icon(TVisualsDataModule::imgClose).pixmap(QSize(32, 32), 2.0);
    EXPECT_EQ(sharp.size(), QSize(64, 64));
    // The 64-pixel pixmap must equal the resource drawing pixel for pixel. Both are converted to
    // the same image format so a format difference alone cannot fail the comparison.
    EXPECT_EQ(sharp.toImage(), QImage(QStringLiteral(
                                   ":/vimo/pictures/actions/action04_close@2x.png"))
                                   .convertToFormat(sharp.toImage().format()));
}

TEST(VisualsTest, ModuleIsTheUnitVariableWhileItLivesAndSetsFusion)
{
    // No module exists before the block, so the global starts null.
    EXPECT_EQ(VisualsDataModule, nullptr);
    {
        QObject owner;
        auto *module = new TVisualsDataModule(&owner);
        EXPECT_EQ(VisualsDataModule, module);
        EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    }
    EXPECT_EQ(VisualsDataModule, nullptr) << "freed with its owner";
}

TEST(VisualsTest, GridStylesAndStyleSheets)
{
    TVisualsDataModule module;
    EXPECT_EQ(&module.GetStyle(TGridViewStyle::readonly), &module.styleReadOnly);
    EXPECT_EQ(&module.GetStyle(TGridViewStyle::ReadonlyEven), &module.styleReadOnlyEven);
    EXPECT_EQ(&module.GetStyle(TGridViewStyle::Blue), &module.styleBlue);
    EXPECT_EQ(&module.GetStyle(TGridViewStyle::Disabled), &module.styleDisable);
    // The even-row style uses a fixed colour, while the odd-row and selection styles take the
    // palette's tool-tip base and highlighted-text colours.
    EXPECT_EQ(module.styleReadOnlyEven.Color, QColor(0xFF, 0xEE, 0xAA));
    EXPECT_EQ(module.styleReadOnly.Color, QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(module.styleBlue.TextColor,
              QApplication::palette().color(QPalette::HighlightedText));

    EXPECT_EQ(module.GridViewStyleSheet.ContentEven, &module.styleReadOnlyEven);
    EXPECT_EQ(module.GridViewStyleSheet.ContentOdd, &module.styleReadOnly);
    EXPECT_EQ(module.GridViewStyleSheet.Selection, &module.styleBlue);
    EXPECT_EQ(module.GridCardViewStyleSheet.ContentEven, &module.styleReadOnlyEven);
    // The card view shares the even-row style but has no selection style.
    EXPECT_EQ(module.GridCardViewStyleSheet.Selection, nullptr);
}

TEST(VisualsTest, LookAndFeelSpacesButtonRowsAndBordersEditorsOnce)
{
    TVisualsDataModule module;
    QWidget root;
    auto *column = new QVBoxLayout(&root);
    column->setSpacing(3);
    column->addWidget(new QLineEdit);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(new QPushButton(QStringLiteral("Testanslut!")));
    buttons->addWidget(new QPushButton(QStringLiteral("Spara inställning")));
    column->addLayout(buttons);

    // Apply runs twice on purpose. The single "border: 1px solid" count shows a repeated Apply
    // does not stack style rules, and button rows get spacing 10.
    module.SkinLookAndFeel.Apply(&root);
    module.SkinLookAndFeel.Apply(&root);
    EXPECT_EQ(buttons->spacing(), 10);
    EXPECT_EQ(column->spacing(), 3) << "a layout without buttons keeps its spacing";
    EXPECT_EQ(root.styleSheet().count(QStringLiteral("border: 1px solid")), 1);
    EXPECT_TRUE(root.styleSheet().contains(QStringLiteral("QLineEdit")));

    TLayoutSkinLookAndFeel borderless;
    borderless.ControlBorderStyle = TLayoutBorderStyle::lbsNone;
    // With lbsNone no border rule is produced at all.
    EXPECT_TRUE(borderless.StyleSheet().isEmpty());
}
