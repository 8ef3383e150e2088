#include "platform/ui/DialogPresenter.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// Every test binary gets a QApplication on the offscreen platform, so widget tests run without a
// display (discovery may run the binary outside ctest's environment, hence the default here).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The caller's look and scale would move what the tests measure and click, here and in the
    // programs they start.
    for (const char *look : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_STYLE_OVERRIDE"})
        qunsetenv(look);
    QApplication app(argc, argv);
    // No test may wait on a modal window: a dialog that a test did not script raises instead.
    vimo::DialogPresenter::install(std::make_shared<vimo::ScriptedDialogPresenter>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
