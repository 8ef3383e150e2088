/*
 * Tests the floating message windows of TVimoInfoBox through its AlertWindowManager. It checks the
 * caption and text each show method gives, the window flags, fonts and look, and where a window
 * lands on the screen or on a control. It also checks that passing messages close after the
 * display time while pinned boxes stay and stack, and that the error forms throw EAbort after
 * showing. Each test calls HideMsg before the next show, so OnlyWindow finds just the window
 * opened last. Closed windows are checked through QPointer after the deferred deletes are
 * delivered.
 */
#include "foundation/VimoAlertWindow.h"

#include "foundation/Visuals.h"
#include "platform/core/Exception.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Screen area without task bars; the pinned boxes stack from its top left, while single messages
// are kept within the full screen geometry.
QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Lets the closed windows go, so their pointers read null.
void DeliverDeletes()
{
    // Closed windows go through deferred delete, which processEvents does not run for deletes
    // posted at the current loop level, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A wrong count is recorded but is not fatal. An empty list gives null so the caller can ASSERT
// before using it, and several windows give the first.
vimo::AlertWindow *OnlyWindow(const TVimoInfoBox &ABox)
{
    const auto windows = ABox.AlertWindowManager.windows();
    EXPECT_EQ(windows.size(), 1);
    return windows.isEmpty() ? nullptr : windows.first();
}

// A shown form with a line edit at a known place.
struct EditForm {
    QWidget form;
    QLineEdit *edit = new QLineEdit(QStringLiteral("fel värde"), &form);

    EditForm()
    {
        form.setGeometry(200, 150, 300, 200);
        // Placed inside the form, so mapToGlobal(20, 20) on the edit lands within it, where
        // messages on the control appear.
        edit->setGeometry(10, 30, 150, 24);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

// A field whose editing control is the given one (or none).
class FocusField : public IFieldFocus {
public:
    explicit FocusField(QWidget *AControl) : FControl(AControl) {}
    void FocusControl() override
    {
        // A null control does nothing, which lets ShowErrorOnField fall back to the control that
        // already has the focus.
        if (FControl)
            FControl->setFocus();
    }

private:
    QWidget *FControl;
};

}  // namespace

TEST(VimoAlertWindow, EveryWayOfShowingGivesItsCaptionAndText)
{
    TVimoInfoBox box;
    struct Case {
        std::function<void()> show;
        QString caption, text;
    };
    // One box serves all cases, and HideMsg after each keeps the count at one for OnlyWindow.
    // ShowInfoBox turns the carriage return into a newline in the shown text.
    const Case cases[] = {
        {[&] { box.ShowInfoMsg("a", QPoint(10, 10)); }, "Information", "a"},
        {[&] { box.ShowErrMsg("b", QPoint(10, 10)); }, "Fel", "b"},
        {[&] { box.ShowMessageOnControl("c", TPopupMessageTyp::Question, nullptr); },
         QString::fromUtf8("Fråga"), "c"},
        {[&] { box.ShowMessageOnControl("d", TPopupMessageTyp::Wait, nullptr); },
         QString::fromUtf8("Vänta"), "d"},
        {[&] { box.ShowMessageOnControl("e", TPopupMessageTyp::Print, nullptr); }, "Information",
         "e"},
        {[&] { box.ShowInfoOnControl("f", nullptr); }, "Information", "f"},
        {[&] { box.ShowErrorInfoOnControl("g", nullptr); }, "Fel", "g"},
        {[&] { box.ShowInfoBox("h\rrad 2"); }, "Information", "h\nrad 2"},
        {[&] { box.ShowPrintingInfoBox(); }, QString::fromUtf8("Hämtar utskrift"),
         QString::fromUtf8("Detta kan ta någon minut...")},
    };
    for (const auto &c : cases) {
        c.show();
        vimo::AlertWindow *window = OnlyWindow(box);
        ASSERT_NE(window, nullptr) << c.text.toStdString();
        EXPECT_EQ(window->caption(), c.caption);
        EXPECT_EQ(window->text(), c.text);
        EXPECT_TRUE(window->isVisible());
        box.HideMsg();
    }
}

TEST(VimoAlertWindow, WindowsAreFramelessToolWindowsOnTopThatBlockNothing)
{
    TVimoInfoBox box;
    box.ShowInfoMsg("x", QPoint(50, 50));
    vimo::AlertWindow *window = OnlyWindow(box);
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    // Masking isolates the window type, so Tool is compared exactly while the hints are tested as
    // single bits.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    // 220/255 is about 0.863.
    EXPECT_NEAR(window->windowOpacity(), 220 / 255.0, 0.01);
    EXPECT_GE(window->height(), 50);
    EXPECT_TRUE(window->hasCaptionButtons());
    EXPECT_FALSE(window->isPinned());
    // Tahoma where it is installed, else the desktop's font, at the sizes of the design.
    const QFont caption = box.AlertWindowManager.captionFont();
    EXPECT_EQ(caption.family(), WindowFont().family());
    EXPECT_EQ(caption.pixelSize(), 13);
    EXPECT_TRUE(caption.bold());
    EXPECT_EQ(box.AlertWindowManager.textFont().pixelSize(), 11);
    EXPECT_FALSE(box.AlertWindowManager.textFont().bold());
    box.HideMsg();
}

TEST(VimoAlertWindow, MessagesCloseThemselvesAfterTheDisplayTimePinnedBoxesStay)
{
    TVimoInfoBox box;
    EXPECT_EQ(box.AlertWindowManager.displayTime(), 3000);
    // Shortened from the 3000 ms default, so the passing message closes well within the 5 s wait
    // below.
    box.AlertWindowManager.setDisplayTime(50);
    box.ShowInfoBox("stannar");
    box.ShowInfoMsg("går", QPoint(300, 300));
    ASSERT_EQ(box.AlertWindowManager.windows().size(), 2);
    // QPointer turns null once the window is deleted, showing that closing also frees it.
    QPointer<vimo::AlertWindow> passing = box.AlertWindowManager.windows().last();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return box.AlertWindowManager.windows().size() == 1; }, 5000));
    DeliverDeletes();
    EXPECT_TRUE(passing.isNull());
    // The pinned box outlives several display times.
    QTest::qWait(200);
    vimo::AlertWindow *pinned = OnlyWindow(box);
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->text(), "stannar");
    EXPECT_TRUE(pinned->isPinned());
    EXPECT_FALSE(pinned->hasCaptionButtons());
    box.HideMsg();
}

TEST(VimoAlertWindow, MessagesAppearAtThePointAndWhollyOnTheScreen)
{
    TVimoInfoBox box;
    // The full screen geometry, not the work area, is the bound these messages are kept within.
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    box.ShowInfoMsg("mitt", QPoint(100, 120));
    EXPECT_EQ(OnlyWindow(box)->pos(), QPoint(100, 120));
    box.HideMsg();

    // Asked for five pixels inside the lower right corner, the window is pushed back so its frame
    // ends exactly on the screen's right and bottom edges.
    box.ShowErrMsg("kanten", QPoint(area.right() - 5, area.bottom() - 5));
    const QRect nearEdge = OnlyWindow(box)->frameGeometry();
    EXPECT_TRUE(area.contains(nearEdge)) << nearEdge.x() << "," << nearEdge.y();
    EXPECT_EQ(nearEdge.right(), area.right());
    EXPECT_EQ(nearEdge.bottom(), area.bottom());
    box.HideMsg();

    // A point off the screen to the upper left clamps to the screen's top left.
    box.ShowErrMsg("utanför", QPoint(-500, -400));
    EXPECT_EQ(OnlyWindow(box)->pos(), area.topLeft());
    box.HideMsg();

    // With no control the message falls back to the screen's top left.
    box.ShowMessageOnControl("ingen kontroll", TPopupMessageTyp::Info, nullptr);
    EXPECT_EQ(OnlyWindow(box)->pos(), area.topLeft());
    box.HideMsg();
}

TEST(VimoAlertWindow, AMessageOnAControlSelectsItsTextAndAppearsInsideIt)
{
    EditForm form;
    TVimoInfoBox box;
    box.ShowInfoOnControl("titta här", form.edit);
    // The window appears 20 pixels right of and below the control's top left, in global
    // coordinates.
    EXPECT_EQ(OnlyWindow(box)->pos(), form.edit->mapToGlobal(QPoint(20, 20)));
    EXPECT_EQ(form.edit->selectedText(), form.edit->text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.edit->hasFocus(); }, 2000));
    // The message takes no focus from the control it points at.
    EXPECT_EQ(QApplication::focusWidget(), form.edit);
    box.HideMsg();
}

TEST(VimoAlertWindow, PinnedBoxesStackAtTheUpperLeftAndHideTogether)
{
    TVimoInfoBox box;
    box.HideMsg();  // nothing open: nothing happens
    box.ShowInfoBox("ett");
    box.ShowInfoBox("två");
    box.ShowPrintingInfoBox();
    const auto windows = box.AlertWindowManager.windows();
    ASSERT_EQ(windows.size(), 3);
    // The first box sits at the work area's top left; every box keeps that left edge, and no two
    // overlap.
    EXPECT_EQ(windows.first()->pos(), WorkArea().topLeft());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows.at(i)->x(), WorkArea().left());
        for (qsizetype j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows.at(i)->geometry().intersects(windows.at(j)->geometry()));
    }
    // Pointers are taken before hiding, since HideMsg empties the manager's list at once while the
    // deletion itself is deferred.
    QList<QPointer<vimo::AlertWindow>> watched(windows.begin(), windows.end());
    box.HideMsg();
    EXPECT_TRUE(box.AlertWindowManager.windows().isEmpty());
    DeliverDeletes();
    for (const auto &window : watched)
        EXPECT_TRUE(window.isNull());
}

TEST(VimoAlertWindow, ErrorBoxesShowAtTheControlAndEndTheOperationSilently)
{
    EditForm form;
    TVimoInfoBox box;
    bool asked = false;
    // The message is built only when it is needed; asked records whether it was called.
    const TMessageStringFunction message = [&] {
        asked = true;
        return QStringLiteral("Värdet är fel");
    };
    // A false condition shows nothing, never builds the message and does not throw, for all three
    // forms.
    EXPECT_NO_THROW(box.ShowErrorBox(form.edit, false, message));
    EXPECT_NO_THROW(box.ShowConditionalErrorMessageForControl(false, form.edit, "x"));
    EXPECT_NO_THROW(box.ShowErrorBoxDB(nullptr, false, message));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(box.AlertWindowManager.windows().isEmpty());

    // A true condition shows the error at the control and then throws EAbort to end the running
    // operation.
    EXPECT_THROW(box.ShowErrorBox(form.edit, true, message), vimo::EAbort);
    EXPECT_TRUE(asked);
    vimo::AlertWindow *window = OnlyWindow(box);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->caption(), "Fel");
    EXPECT_EQ(window->text(), QString::fromUtf8("Värdet är fel"));
    EXPECT_EQ(window->pos(), form.edit->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(window->hasCaptionButtons());
    EXPECT_FALSE(vimo::saveTestPicture(*window, QStringLiteral("VimoAlertWindowError")).isEmpty());
    box.HideMsg();

    struct Case {
        std::function<void()> show;
    };
    const Case aborting[] = {
        {[&] { box.ShowErrorOnControl("a", form.edit); }},
        {[&] { box.ShowConditionalErrorMessageForControl(true, form.edit, "b"); }},
        {[&] { box.ShowErrorOnFocusedControl("c"); }},
    };
    // These forms always abort, and each must leave exactly one window before HideMsg clears it.
    for (const auto &c : aborting) {
        EXPECT_THROW(c.show(), vimo::EAbort);
        EXPECT_EQ(box.AlertWindowManager.windows().size(), 1);
        box.HideMsg();
    }
}

TEST(VimoAlertWindow, ErrorsOnAFieldAppearAtTheControlThatHasTheFocusAfterwards)
{
    EditForm form;
    auto *other = new QLineEdit(&form.form);
    other->setGeometry(10, 100, 150, 24);
    other->show();
    TVimoInfoBox box;

    // The field is asked to focus its control, and the message is placed at the control that has
    // the focus afterwards.
    FocusField edited(other);
    EXPECT_THROW(box.ShowErrorOnField("fältet", &edited), vimo::EAbort);
    EXPECT_EQ(OnlyWindow(box)->pos(), other->mapToGlobal(QPoint(20, 20)));
    box.HideMsg();

    // A field without an editing control: whatever control is active.
    form.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.edit->hasFocus(); }, 2000));
    // Without a control FocusControl does nothing, so the message goes to the edit that already
    // has the focus.
    FocusField unshown(nullptr);
    EXPECT_THROW(box.ShowErrorOnField("fältet", &unshown), vimo::EAbort);
    EXPECT_EQ(OnlyWindow(box)->pos(), form.edit->mapToGlobal(QPoint(20, 20)));
    box.HideMsg();

    // With neither control nor field, the message goes to the screen's top left.
    EXPECT_THROW(box.ShowErrorBoxDB(nullptr, true, [] { return QStringLiteral("x"); }),
                 vimo::EAbort);
    EXPECT_EQ(OnlyWindow(box)->pos(), QGuiApplication::primaryScreen()->geometry().topLeft());
    box.HideMsg();
}

TEST(VimoAlertWindow, TheBackgroundIsANavyFrameAroundALightBlueGradient)
{
    TVimoInfoBox box;
    box.ShowInfoBox(QString::fromUtf8("Utskriften är på väg\rtill skrivaren"));
    vimo::AlertWindow *window = OnlyWindow(box);
    ASSERT_NE(window, nullptr);
    const QImage picture = window->grab().toImage();
    const int w = picture.width(), h = picture.height();
    // The four corners and the middle of the top edge all lie on the navy frame.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                                QPoint(w - 1, h - 1), QPoint(w / 2, 0)})
        EXPECT_EQ(picture.pixelColor(corner), QColor(0, 0, 0x80))
            << corner.x() << "," << corner.y();
    // Light blue at the top, lighter towards the bottom, blue always at full strength.
    const QColor top = picture.pixelColor(1, 1);
    const QColor bottom = picture.pixelColor(1, h - 2);
    EXPECT_NEAR(top.red(), 0xAA, 4);
    EXPECT_NEAR(top.green(), 0xCC, 4);
    EXPECT_EQ(top.blue(), 0xFF);
    EXPECT_NEAR(bottom.red(), 0xDD, 4);
    EXPECT_NEAR(bottom.green(), 0xEE, 4);
    EXPECT_EQ(bottom.blue(), 0xFF);
    EXPECT_FALSE(vimo::saveTestPicture(*window, QStringLiteral("VimoAlertWindow")).isEmpty());
    box.HideMsg();
}

// Each call returns the same process-wide box, parented to the application so it lives as long as
// it does.
TEST(VimoAlertWindow, OneInfoBoxServesTheProcessAndBelongsToTheApplication)
{
    TVimoInfoBox *box = GetVimoInfoBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetVimoInfoBox(), box);
    EXPECT_EQ(box->parent(), QCoreApplication::instance());
    // The message image list holds five pictures of 24×24.
    EXPECT_EQ(box->MessageImageList.Count(), 5);
    EXPECT_EQ(box->MessageImageList.ImageSize(), QSize(24, 24));
}
