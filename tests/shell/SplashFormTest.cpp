#include "shell/SplashForm.h"

#include "platform/messages/MessageManager.h"
#include "platform/ui/TaskDialog.h"
#include "shell/VerktygMainForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

TEST(SplashForm, OutlineHasAShadowStripSetInFromTheCorners)
{
    const QRegion region = CreateSplashRegion();
    struct Case {
        QPoint point;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{0, 0}, true},       {{330, 179}, true},  {{165, 90}, true},
        {{332, 1}, false},    {{332, 3}, false},   {{332, 4}, true},   {{332, 181}, true},
        {{1, 181}, false},    {{3, 181}, false},   {{4, 181}, true},
        {{333, 100}, false},  {{100, 182}, false}, {{334, 183}, false},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(region.contains(tc.point), tc.inside)
            << tc.point.x() << "," << tc.point.y();
}

TEST(SplashForm, WindowCarriesThePictureAtTheCornerOnDarkGrey)
{
    TSplashForm::ShowSplash();
    TSplashForm *form = TSplashForm::Current();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(334, 183));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(89, 89, 89));
    EXPECT_EQ(form->SplashImage->pos(), QPoint(0, 0));
    EXPECT_EQ(form->SplashImage->pixmap().size(), QSize(331, 180));
    // The stored pixels read in their colours: the blue sky at the top edge.
    const QImage picture = form->SplashImage->pixmap().toImage();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(36, 92, 170));
    EXPECT_EQ(picture.pixelColor(330, 0), QColor(36, 92, 170));
    EXPECT_EQ(form->mask(), CreateSplashRegion());
    EXPECT_TRUE(form->isVisible());
    // No border or title bar, whatever the window manager: it does not manage the splash.
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(form->windowFlags().testFlag(flag));
    // Task bars and window lists name it as they name the tool.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vimo Verktyg"));
    // Showing again keeps the one window.
    TSplashForm::ShowSplash();
    EXPECT_EQ(TSplashForm::Current(), form);
    TSplashForm::HideSplash();
    EXPECT_EQ(TSplashForm::Current(), nullptr);
}

TEST(SplashForm, MainWindowsFirstShowingEndsTheSplashOnce)
{
    TSplashForm::ShowSplash();
    QPointer<TSplashForm> splash = TSplashForm::Current();
    TMainForm form;
    auto &manager = vimo::MessageManager::defaultManager();
    // Another integer message changes nothing.
    manager.publish<vimo::IntegerMessage>(nullptr, 4);
    EXPECT_FALSE(splash.isNull());
    form.show();
    EXPECT_TRUE(splash.isNull());
    // Message 1 again, or a second showing, finds nothing to destroy.
    manager.publish<vimo::IntegerMessage>(&form, 1);
    form.hide();
    form.show();
    EXPECT_EQ(TSplashForm::Current(), nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VimoDUX Verktyg"));
}

TEST(SplashForm, DestroyedMainWindowStopsListening)
{
    auto &manager = vimo::MessageManager::defaultManager();
    const int before = manager.subscriberCount(typeid(vimo::IntegerMessage));
    {
        TMainForm form;
        EXPECT_GT(manager.subscriberCount(typeid(vimo::IntegerMessage)), before);
    }
    EXPECT_EQ(manager.subscriberCount(typeid(vimo::IntegerMessage)), before);
    TSplashForm::ShowSplash();
    manager.publish<vimo::IntegerMessage>(nullptr, 1);  // must not reach the freed window
    EXPECT_NE(TSplashForm::Current(), nullptr);
    TSplashForm::HideSplash();
}

// The splash stays above every window it does not know of. While a dialog of the tool is shown
// (the question of a close during the start-up connect, a login), the splash steps aside, so
// the dialog can be read and answered with the mouse; it comes back when the last dialog goes,
// as long as it is still needed. The main window itself does not move it.
TEST(SplashForm, StepsAsideWhileADialogIsShownAndComesBackAfterIt)
{
    TSplashForm::ShowSplash();
    QPointer<TSplashForm> splash = TSplashForm::Current();
    ASSERT_TRUE(splash);
    QWidget window;
    window.show();
    EXPECT_TRUE(splash->isVisible()) << "the main window shows under the splash";

    vimo::TaskDialog question(vimo::TaskDialogDesc{.title = QStringLiteral("Avsluta")});
    vimo::TaskDialog login(vimo::TaskDialogDesc{.title = QStringLiteral("Inloggning")});
    question.show();
    EXPECT_FALSE(splash->isVisible()) << "the splash lies over the question";
    login.show();
    question.hide();
    EXPECT_FALSE(splash->isVisible()) << "a dialog is still shown";
    login.hide();
    EXPECT_TRUE(splash->isVisible()) << "the splash is still needed";

    question.show();
    TSplashForm::HideSplash();
    question.hide();
    EXPECT_FALSE(splash) << "ended while the dialog was shown, it stays ended";
    EXPECT_EQ(TSplashForm::Current(), nullptr);
}
