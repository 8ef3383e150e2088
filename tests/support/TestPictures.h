#pragma once

#include <QString>

class QWidget;

namespace vimo {

// The folder where widget tests leave pictures for a reviewer: $VIMO_TEST_OUTPUT_DIR, or
// build/test-output. Created when missing.
QString testOutputDir();

// Grabs the widget as it is painted now and saves it as <output folder>/<name>.png; answers
// the file's path, or an empty text when the picture could not be written.
QString saveTestPicture(QWidget &widget, const QString &name);

}  // namespace vimo
