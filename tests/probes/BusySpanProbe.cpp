// A window whose field hands its value on, and waits, as a button is pressed: the press begins a
// busy span. The span ends when the test writes "end" to standard input; "dialog" shows a
// question inside it. Prints what the window's widgets did, and where they are on the screen,
// so a test can drive it with real input under a real X server.
#include "platform/ui/BusySpan.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &AText)
{
    std::printf("%s\n", qPrintable(AText));
    std::fflush(stdout);
}

QString centre(const char *AName, QWidget *AWidget)
{
    const QPoint at = AWidget->mapToGlobal(AWidget->rect().center());
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(AName)).arg(at.x()).arg(at.y());
}

// The label acts on a release, as the tool's connection label does, and notes the hover.
class Label : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent *) override { say(QStringLiteral("info released")); }
    void mouseMoveEvent(QMouseEvent *) override
    {
        if (!FHovered)
            say(QStringLiteral("hover"));
        FHovered = true;
    }

private:
    bool FHovered = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BusySpanProbe"));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *save = new QPushButton(QStringLiteral("Spara"), &window);
    auto *info = new Label(QStringLiteral("Ej ansluten"), &window);
    info->setMinimumHeight(60);
    info->setMouseTracking(true);
    layout->addWidget(field);
    layout->addWidget(save);
    layout->addWidget(info);
    window.resize(300, 200);

    QStringList commands;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    vimo::BusyWait::keepRunningDuringWaits(&input);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        commands << QString::fromLatin1(buffer, int(got)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (commands.removeAll(QStringLiteral("report")) > 0) {
            say(QStringLiteral("down=%1").arg(save->isDown() ? 1 : 0));
            app.quit();
        }
    });
    QObject::connect(save, &QPushButton::clicked, [] { say(QStringLiteral("clicked")); });
    QObject::connect(field, &QLineEdit::editingFinished, [&] {
        say(QStringLiteral("span begun"));
        vimo::BusyWait::until([&] {
            if (commands.removeAll(QStringLiteral("dialog")) > 0) {
                vimo::TaskDialogDesc question;
                question.title = QStringLiteral("Avsluta");
                question.instruction = QStringLiteral("Vill du avsluta ändå?");
                question.commonButtons = vimo::TaskDialogButton::Yes | vimo::TaskDialogButton::No;
                say(QStringLiteral("dialog up"));
                vimo::ModalDialogPresenter().present(question);
                say(QStringLiteral("dialog gone"));
            }
            return commands.removeAll(QStringLiteral("end")) > 0;
        });
        say(QStringLiteral("span over"));
    });

    window.show();
    field->setText(QStringLiteral("server"));
    field->setFocus();
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&] {
        if (window.isActiveWindow())
            say(centre("save", save) + QLatin1Char(' ') + centre("info", info));
    });
    return app.exec();
}
