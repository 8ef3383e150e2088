#pragma once

#include <QString>

class QWidget;

namespace vimo {

// Sets the widget's tool tip to a text that is shown as written. Qt shows a tool tip as rich
// text as soon as it looks like markup (Qt::mightBeRichText), so a path or a name from a peer
// could lose characters or gain formatting. The widget's toolTip() stays the text itself.
void setPlainToolTip(QWidget *widget, const QString &text);

}  // namespace vimo
