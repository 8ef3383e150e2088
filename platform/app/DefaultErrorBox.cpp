/*
 * Shows an error that no handler took. The text always goes to standard error first, flushed at
 * once. A modal critical box follows only under a QApplication on a platform other than offscreen
 * or minimal.
 */
#include "platform/app/DefaultErrorBox.h"

#include "platform/app/GuardedApplication.h"
#include "platform/ui/BusySpan.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace vimo {

bool hasInteractiveDisplay()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showDefaultErrorBox(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fputs(text.constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (hasInteractiveDisplay()) {
        const BusySpan::Pause answering;
        createDefaultErrorBox(message)->exec();
    }
}

std::unique_ptr<QMessageBox> createDefaultErrorBox(const QString &message)
{
    QString shown = message;
    // CRLF pairs are replaced before lone CRs, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const GuardedApplication *app = GuardedApplication::instance();
    // The guarded application's title is used when it is set and not empty; otherwise the
    // application name is the caption.
    const QString title = app && !app->title().isEmpty() ? app->title()
                                                         : QCoreApplication::applicationName();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, QString(), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setText(shown);
    return box;
}

}  // namespace vimo
