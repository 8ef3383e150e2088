// Loaded into a program with LD_PRELOAD by the package test: for every top-level window the
// program shows, writes one line to standard error,
//   vimo-window-probe<TAB>class<TAB>title<TAB>label texts joined by " | "
// so a test can tell which window a program that it did not build for testing has come to. The
// program stays exactly as built.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <unistd.h>

namespace {

QString labelTexts(const QWidget &window)
{
    QStringList texts;
    for (const QLabel *label : window.findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QStringLiteral(" | "));
}

class ShownWindowFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                report(*widget);
        }
        return false;
    }

private:
    static void report(const QWidget &window)
    {
        QString line = QStringLiteral("vimo-window-probe\t%1\t%2\t%3")
                           .arg(QString::fromLatin1(window.metaObject()->className()),
                                window.windowTitle(), labelTexts(window));
        line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        (void)!::write(2, bytes.constData(), size_t(bytes.size()));
    }
};

void installShownWindowFilter()
{
    QCoreApplication::instance()->installEventFilter(new ShownWindowFilter(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installShownWindowFilter)
