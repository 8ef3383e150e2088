#include "platform/ui/PlainToolTip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace vimo {

namespace {

const QString kFilterName = QStringLiteral("vimoPlainToolTip");

// Shows the watched widget's tool tip escaped, when Qt would otherwise read it as markup.
class PlainToolTipFilter : public QObject {
public:
    explicit PlainToolTipFilter(QWidget *widget) : QObject(widget) { setObjectName(kFilterName); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QString text = widget->toolTip();
        if (!Qt::mightBeRichText(text))
            return false;
        // "pre" keeps runs of spaces and does not wrap, as a plain tool tip does.
        const QString escaped =
            QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), escaped, widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

}  // namespace

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(text);
    if (!widget->findChild<QObject *>(kFilterName, Qt::FindDirectChildrenOnly))
        widget->installEventFilter(new PlainToolTipFilter(widget));
}

}  // namespace vimo
