#include "tests/support/TestPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace vimo {

QString testOutputDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("VIMO_TEST_OUTPUT_DIR")
                            ? QStringLiteral(VIMO_BUILD_DIR "/test-output")
                            : qEnvironmentVariable("VIMO_TEST_OUTPUT_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString saveTestPicture(QWidget &widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    const QString file = QStringLiteral("%1/%2.png").arg(testOutputDir(), name);
    if (picture.isNull() || !picture.save(file))
        return QString();
    return file;
}

}  // namespace vimo
