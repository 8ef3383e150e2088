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
    QApplication app(argc, argv);
    // No test may wait on a modal window: a dialog that a test did not script raises instead.
    vimo::DialogPresenter::install(std::make_shared<vimo::ScriptedDialogPresenter>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
