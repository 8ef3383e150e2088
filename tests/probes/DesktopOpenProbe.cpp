// A root program on a display that opens an address through the desktop, as the tool does.
// Every window it would show instead is answered at once and described on standard output:
//   window|<text of its field>|<field read-only: 1/0>|<a label shows markup or opens links: 1/0>
// and last the shell's result: code|<number>. Given parameters, the address is a file started
// with them (--install: as an add-on's installer); given --print, it is a file printed; given
// --help, it is a help file shown as F1 shows it, and the result is code|42 or error|<the text
// the user would read>.
//
//   DesktopOpenProbe <address> [<parameters>]
//   DesktopOpenProbe --install <installer> <parameters>
//   DesktopOpenProbe --print <file>
//   DesktopOpenProbe --help <help file>
#include "platform/core/Exception.h"
#include "platform/shell/HelpViewer.h"
#include "platform/shell/ShellExecute.h"
#include "platform/ui/DialogPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace {

class WindowReporter : public vimo::ScriptedDialogPresenter {
public:
    int runForm(QDialog &form) override
    {
        const auto *field = form.findChild<QLineEdit *>();
        bool liveLink = false;
        for (const QLabel *label : form.findChildren<QLabel *>())
            liveLink |= label->openExternalLinks() || label->textFormat() != Qt::PlainText;
        std::printf("window|%s|%d|%d\n", field ? field->text().toUtf8().constData() : "",
                    field && field->isReadOnly() ? 1 : 0, liveLink ? 1 : 0);
        return QDialog::Rejected;
    }
};

int showHelp(const QString &helpFile)
{
    try {
        vimo::showHelpContents(helpFile);
    } catch (const vimo::Exception &error) {
        std::printf("error|%s\n", error.Message().toUtf8().constData());
        return 0;
    }
    std::printf("code|%d\n", vimo::ShellCode::Started);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2 || argc > 4)
        return 2;
    vimo::DialogPresenter::install(std::make_shared<WindowReporter>());
    if (argc == 3 && qstrcmp(argv[1], "--help") == 0)
        return showHelp(QString::fromLocal8Bit(argv[2]));
    const bool install = argc == 4 && qstrcmp(argv[1], "--install") == 0;
    const bool print = argc == 3 && qstrcmp(argv[1], "--print") == 0;
    const QString file = QString::fromUtf8(argv[install || print ? 2 : 1]);
    const QString params = argc >= 3 && !print ? QString::fromLocal8Bit(argv[argc - 1]) : QString();
    const vimo::ShellVerb verb =
        install ? vimo::ShellVerb::Install : print ? vimo::ShellVerb::Print : vimo::ShellVerb::Open;
    const int code = vimo::shellExecute(file, params, QString(), verb);
    std::printf("code|%d\n", code);
    return 0;
}
