/*
 * Tests the on/off picture widget and the focus helper on a real, shown form. IndicatorRig shows a
 * white form holding a 20×20 indicator and a two-picture list. It reads the displayed colour from
 * a grab of the widget and counts paint events through an event filter, so each change can be
 * judged by whether it caused a repaint.
 */
#include "foundation/Indicator.h"

#include "foundation/GUI_Utilities.h"
#include "foundation/VimoGrphUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a one-colour 16×16 icon, so a picture can be recognised from a single pixel's colour.
QIcon Swatch(const QColor &AColor)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(AColor);
    return QIcon(pixmap);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        // Returning false only counts the event; the paint still reaches the widget.
        return false;
    }
};

struct IndicatorRig {
    TVimoImageList images{QSize(16, 16)};
    QWidget form;
    // Parented to form, so it is destroyed with the rig.
    TIndicator *indicator = new TIndicator(&form);
    PaintCounter paints;

    IndicatorRig()
    {
        images.Add(Swatch(Qt::red));
        images.Add(Swatch(Qt::green));
        form.setStyleSheet("background: white");
        form.resize(40, 40);
        indicator->setGeometry(0, 0, 20, 20);
        indicator->installEventFilter(&paints);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The tests expect this pixel to carry the picture's colour, and the no-list colour when
    // nothing is drawn.
    QColor Shown() const { return indicator->grab().toImage().pixelColor(2, 2); }

    // The first processEvents flushes pending paints so earlier changes are not counted. The
    // second delivers the repaint that AChange scheduled, so the result is the paints caused by
    // AChange alone.
    int PaintsAfter(const std::function<void()> &AChange)
    {
        QCoreApplication::processEvents();
        const int before = paints.Count;
        AChange();
        QCoreApplication::processEvents();
        return paints.Count - before;
    }
};

}  // namespace

TEST(Indicator, ShowsTheOnOrTheOffPicture)
{
    IndicatorRig rig;
    EXPECT_FALSE(rig.indicator->IsOn());
    EXPECT_EQ(rig.indicator->OnImgIndex(), -1);
    EXPECT_EQ(rig.indicator->OffImgIndex(), -1);
    // The colour shown with no list and both indices at -1 is the "no picture" reference for the
    // later checks.
    const QColor empty = rig.Shown();
    rig.indicator->SetImgList(&rig.images);
    rig.indicator->SetOffImgIndex(0);
    rig.indicator->SetOnImgIndex(1);
    EXPECT_EQ(rig.Shown(), QColor(Qt::red));
    rig.indicator->SetIsOn(true);
    EXPECT_EQ(rig.Shown(), QColor(Qt::green));
    rig.indicator->SetOnImgIndex(-1);
    EXPECT_EQ(rig.Shown(), empty);
    rig.indicator->SetOnImgIndex(7);  // outside the list: nothing, and no failure
    EXPECT_EQ(rig.Shown(), empty);
}

TEST(Indicator, RepaintsOnlyWhenAValueChanges)
{
    IndicatorRig rig;
    rig.indicator->SetImgList(&rig.images);
    struct Case {
        const char *what;
        std::function<void()> change;
        bool repaints;
    };
    // The cases run in order on one rig, each starting from the state the previous one left. That
    // is why "on again" repeats a value that is already set, and "on picture" changes the index
    // from -1 to 1.
    const Case cases[] = {
        {"on", [&] { rig.indicator->SetIsOn(true); }, true},
        {"on again", [&] { rig.indicator->SetIsOn(true); }, false},
        {"off", [&] { rig.indicator->SetIsOn(false); }, true},
        {"same list", [&] { rig.indicator->SetImgList(&rig.images); }, false},
        {"on picture", [&] { rig.indicator->SetOnImgIndex(1); }, true},
        {"same on picture", [&] { rig.indicator->SetOnImgIndex(1); }, false},
        {"off picture", [&] { rig.indicator->SetOffImgIndex(0); }, true},
        {"same off picture", [&] { rig.indicator->SetOffImgIndex(0); }, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rig.PaintsAfter(c.change) > 0, c.repaints) << c.what;
}

TEST(SetFocusIfPossible, MovesTheFocusOnlyWhereItCanGo)
{
    QWidget form;
    auto *first = new QLineEdit(&form);
    auto *second = new QLineEdit(&form);
    auto *disabled = new QLineEdit(&form);
    auto *unfocusable = new QLineEdit(&form);
    second->move(0, 30);
    disabled->setEnabled(false);
    unfocusable->setFocusPolicy(Qt::NoFocus);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    first->setFocus();
    // Focus arrives asynchronously once the window is active, so it is waited for before the
    // checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 2000));

    QWidget hiddenForm;
    auto *onHiddenForm = new QLineEdit(&hiddenForm);

    // A null widget counts as success with nothing to do. Hidden widgets, widgets on a hidden
    // form, disabled ones and ones without a focus policy return false, and a failed call leaves
    // the focus where it was.
    EXPECT_TRUE(TVimoGuiUtils::SetFocusIfPossible(nullptr));
    EXPECT_TRUE(TVimoGuiUtils::SetFocusIfPossible(first));
    EXPECT_FALSE(TVimoGuiUtils::SetFocusIfPossible(onHiddenForm));
    EXPECT_FALSE(TVimoGuiUtils::SetFocusIfPossible(disabled));
    EXPECT_FALSE(TVimoGuiUtils::SetFocusIfPossible(unfocusable));
    second->hide();
    EXPECT_FALSE(TVimoGuiUtils::SetFocusIfPossible(second));
    EXPECT_TRUE(first->hasFocus());
    second->show();
    EXPECT_TRUE(TVimoGuiUtils::SetFocusIfPossible(second));
    EXPECT_TRUE(second->hasFocus());
}
