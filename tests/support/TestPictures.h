#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QLabel;
class QWidget;

namespace vimo {

struct TaskDialogDesc;

// The folder where widget tests leave pictures for a reviewer: $VIMO_TEST_OUTPUT_DIR, or
// build/test-output. Created when missing.
QString testOutputDir();

// Grabs the widget as it is painted now and saves it as <output folder>/<name>.png; answers
// the file's path, or an empty text when the picture could not be written.
QString saveTestPicture(QWidget &widget, const QString &name);

// The texts the widget shows as it is laid out now, in reading order (rows top to bottom, each
// row left to right): the texts of its visible labels, buttons (without the mnemonic marks),
// check boxes, group and tab captions, edit fields, text boxes and list entries. Lets a test that
// leaves a picture say what the picture shows.
QStringList shownTexts(const QWidget &widget);

// Success when the widget shows exactly these texts in this order; else says what it shows.
::testing::AssertionResult showsTexts(const QWidget &widget, const QStringList &texts);

// The text a label shows: its text as it stands, or the text its HTML makes.
QString shownText(const QLabel &label);
// True when the label reads its text as HTML.
bool showsMarkup(const QLabel &label);

// Success when the task dialog made from desc, its explanation opened, shows the text as written
// (within one of its texts) and none of its labels reads markup or opens links.
::testing::AssertionResult showsAsWritten(const TaskDialogDesc &desc, const QString &text);

}  // namespace vimo
