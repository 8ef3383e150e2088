/*
 * Builds the shared look of the windows. The constructor switches the application to Fusion, fills
 * the image list with the action pictures at their fixed indices, and derives the grid styles from
 * the application palette. Only then does it publish itself through VisualsDataModule.
 * TLayoutSkinLookAndFeel sets the spacing of layouts that hold buttons and adds marked style-sheet
 * rules to a window's root. WindowFont decides once per run whether Tahoma is used.
 */
#include "foundation/Visuals.h"

#include "platform/ui/LazyIconEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

// Set as the constructor's last step and cleared by the destructor only while it still points at
// that instance.
TVisualsDataModule *VisualsDataModule = nullptr;

namespace {

// Marks the rules in a style sheet, so applying the look twice does not repeat them.
const QString kStyleSheetMark = QStringLiteral("/* layout look-and-feel */");

// Index is a TActionImage value; FileName is the base name of the picture under the actions
// resource folder.
struct TActionPicture {
    int Index;
    const char *FileName;
};

// The drawn pictures, by their fixed places in the image list.
const TActionPicture kActionPictures[] = {
    {TVisualsDataModule::imgRemoteControl, "action03_remotecontrol"},
    {TVisualsDataModule::imgClose, "action04_close"},
    {TVisualsDataModule::imgFetchFiles, "action05_fetchfiles"},
    {TVisualsDataModule::imgNews, "action06_news"},
    {TVisualsDataModule::imgWhatsIncluded, "action07_whatsincluded"},
    {TVisualsDataModule::imgUpdateVersion, "action08_updateversion"},
    {TVisualsDataModule::imgSaveSettings, "action10_savesettings"},
    {TVisualsDataModule::imgTestConnect, "action11_testconnect"},
    {TVisualsDataModule::imgCheckBaseData, "action14_checkbasedata"},
    {TVisualsDataModule::imgInstallOther, "action15_installother"},
    {TVisualsDataModule::imgLabs, "action16_labs"},
    {TVisualsDataModule::imgVerifyLabDb, "action17_verifylabdb"},
};

QIcon ActionIcon(const char *AFileName)
{
    const QString base = QStringLiteral(":/vimo/pictures/actions/") + QLatin1String(AFileName);
    // Read when first drawn: most of them sit on tabs not shown at start.
    return vimo::LazyIconEngine::icon({{base + QStringLiteral(".png"), QSize(32, 32)},
                                       {base + QStringLiteral("@2x.png"), QSize(64, 64)}});
}

// Looks only at the layout's direct items. Spacers and nested layouts have no widget, so the cast
// yields null for them; nested layouts are still reached because Apply visits every layout on its
// own.
bool HoldsButtons(const QLayout *ALayout)
{
    for (int i = 0; i < ALayout->count(); ++i) {
        if (qobject_cast<QAbstractButton *>(ALayout->itemAt(i)->widget()))
            return true;
    }
    return false;
}

}  // namespace

QFont WindowFont()
{
    // Static, so the font database is asked only on the first call; later calls reuse the answer.
    static const bool hasTahoma = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    return hasTahoma ? QFont(QStringLiteral("Tahoma")) : QApplication::font();
}

// ---- TLayoutSkinLookAndFeel ----------------------------------------------------------------

QString TLayoutSkinLookAndFeel::StyleSheet() const
{
    // With lbsNone the text is empty, and Apply then adds nothing to the style sheet.
    if (ControlBorderStyle != TLayoutBorderStyle::lbsSingle)
        return QString();
    return kStyleSheetMark +
           QStringLiteral("\nQLineEdit, QAbstractSpinBox, QPlainTextEdit, QTextEdit"
                          " { border: 1px solid palette(mid); padding: 1px 2px; }\n");
}

void TLayoutSkinLookAndFeel::Apply(QWidget *ALayoutRoot) const
{
    // findChildren searches recursively, so layouts of nested widgets and nested layouts are
    // included.
    QList<QLayout *> layouts = ALayoutRoot->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        if (HoldsButtons(layout))
            layout->setSpacing(SpaceBetweenButtons);
    }
    const QString rules = StyleSheet();
    // The mark check keeps repeated calls from piling up copies, and appending keeps the rules the
    // root already had.
    if (!rules.isEmpty() && !ALayoutRoot->styleSheet().contains(kStyleSheetMark))
        ALayoutRoot->setStyleSheet(ALayoutRoot->styleSheet() + rules);
}

// ---- TVisualsDataModule --------------------------------------------------------------------

TVisualsDataModule::TVisualsDataModule(QObject *AOwner)
    : QObject(AOwner), ImageList(QSize(32, 32))
{
    // Runs before CreateStyles, so the colours read from the application palette are those in
    // effect under Fusion.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    LoadImageList();
    CreateStyles();
    VisualsDataModule = this;
}

TVisualsDataModule::~TVisualsDataModule()
{
    // A newer instance that has already taken the global pointer is left in place.
    if (VisualsDataModule == this)
        VisualsDataModule = nullptr;
}

void TVisualsDataModule::LoadImageList()
{
    // One slot per index up to ImageCount; unfilled places stay as null icons. Adding them in
    // order keeps each picture at its enum value: imgSaveSettings lands at position 10 because the
    // empty slot 9 is added before it.
    QVector<QIcon> icons(ImageCount);
    for (const TActionPicture &picture : kActionPictures)
        icons[picture.Index] = ActionIcon(picture.FileName);
    for (const QIcon &icon : icons)
        ImageList.Add(icon);
}

void TVisualsDataModule::CreateStyles()
{
    const QPalette palette = QApplication::palette();
    // Only styleBlue gets a text colour; the other styles keep an invalid QColor as TextColor.
    styleReadOnly.Color = palette.color(QPalette::ToolTipBase);
    styleReadOnlyEven.Color = QColor(0xFF, 0xEE, 0xAA);
    styleBlue.Color = palette.color(QPalette::Highlight);
    styleBlue.TextColor = palette.color(QPalette::HighlightedText);
    styleDisable.Color = palette.color(QPalette::Button);

    // The style sheets point at members of this module, so they stay valid only while the module
    // exists. The card view sheet never gets a Selection, so that pointer stays null.
    GridViewStyleSheet.Background = &styleReadOnly;
    GridViewStyleSheet.Content = &styleReadOnly;
    GridViewStyleSheet.ContentOdd = &styleReadOnly;
    GridViewStyleSheet.ContentEven = &styleReadOnlyEven;
    GridViewStyleSheet.Selection = &styleBlue;

    GridCardViewStyleSheet.Background = &styleReadOnly;
    GridCardViewStyleSheet.Content = &styleReadOnly;
    GridCardViewStyleSheet.ContentOdd = &styleReadOnly;
    GridCardViewStyleSheet.ContentEven = &styleReadOnlyEven;
}

const TVimoGridStyle &TVisualsDataModule::GetStyle(TGridViewStyle AStyle) const
{
    switch (AStyle) {
    case TGridViewStyle::readonly:
        return styleReadOnly;
    case TGridViewStyle::ReadonlyEven:
        return styleReadOnlyEven;
    case TGridViewStyle::Blue:
        return styleBlue;
    case TGridViewStyle::Disabled:
        // Disabled, and any value outside the enum, falls through to styleDisable.
        break;
    }
    return styleDisable;
}
