#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets a QApplication on the offscreen platform, so widget tests run without a
// display (discovery may run the binary outside ctest's environment, hence the default here).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
