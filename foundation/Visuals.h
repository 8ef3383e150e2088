#pragma once

#include "foundation/VimoGrphUtils.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QWidget;

// The look shared by the tool's windows: one layout look-and-feel, the action pictures and the
// grid styles. Created once at start-up before any window (windows take their pictures and
// spacing from it while they are built) and kept until the application ends.

enum class TLayoutBorderStyle { lbsNone, lbsSingle };

// How the windows lay out their items: the spacing between buttons and a one-pixel border
// around the editing controls. A window applies it to its layout root once it is built.
class TLayoutSkinLookAndFeel {
public:
    int SpaceBetweenButtons = 10;
    TLayoutBorderStyle ControlBorderStyle = TLayoutBorderStyle::lbsSingle;

    // Style-sheet rules for the editing controls' borders.
    QString StyleSheet() const;
    // Sets the spacing of every layout under ALayoutRoot that holds buttons and adds the
    // style-sheet rules to the root's own style sheet (once, however often it is applied).
    void Apply(QWidget *ALayoutRoot) const;
};

enum class TGridViewStyle { readonly, ReadonlyEven, Blue, Disabled };

// A style for grid rows or cells: background and, where it has one, text colour.
struct TVimoGridStyle {
    QColor Color;
    QColor TextColor;
};

struct TVimoGridStyleSheet {
    const TVimoGridStyle *Background = nullptr;
    const TVimoGridStyle *Content = nullptr;
    const TVimoGridStyle *ContentOdd = nullptr;
    const TVimoGridStyle *ContentEven = nullptr;
    const TVimoGridStyle *Selection = nullptr;
    bool BuiltIn = true;
};

class TVisualsDataModule : public QObject {
    Q_OBJECT
public:
    // Picture indices of ImageList that the main window's actions use. The places 0, 1, 2, 9,
    // 12 and 13 are empty but kept, so that these numbers stay fixed.
    enum TActionImage {
        imgRemoteControl = 3,
        imgClose = 4,
        imgFetchFiles = 5,
        imgNews = 6,
        imgWhatsIncluded = 7,
        imgUpdateVersion = 8,
        imgSaveSettings = 10,
        imgTestConnect = 11,
        imgCheckBaseData = 14,
        imgInstallOther = 15,
        imgLabs = 16,
        imgVerifyLabDb = 17,
        ImageCount = 18
    };

    // Also switches the application to the Fusion style, which the look-and-feel builds on,
    // and becomes VisualsDataModule.
    explicit TVisualsDataModule(QObject *AOwner = nullptr);
    ~TVisualsDataModule() override;

    const TVimoGridStyle &GetStyle(TGridViewStyle AStyle) const;

    TLayoutSkinLookAndFeel SkinLookAndFeel;
    TVimoImageList ImageList;
    TVimoGridStyle styleReadOnly;
    TVimoGridStyle styleReadOnlyEven;
    TVimoGridStyle styleBlue;
    TVimoGridStyle styleDisable;
    TVimoGridStyleSheet GridViewStyleSheet;
    TVimoGridStyleSheet GridCardViewStyleSheet;

private:
    void LoadImageList();
    void CreateStyles();
};

// The one instance; null before start-up has created it and after it is gone.
extern TVisualsDataModule *VisualsDataModule;

// The windows' font: Tahoma where it is installed, else the desktop's own font. Naming a family
// that is not there makes Qt search for a substitute, at start-up among other times.
QFont WindowFont();
