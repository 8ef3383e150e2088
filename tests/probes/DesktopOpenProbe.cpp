// A root program on a display that opens an address through the desktop, as the tool does.
// Every window it would show instead is answered at once and described on standard output:
//   window|<text of its field>|<field read-only: 1/0>|<a label shows markup or opens links: 1/0>
// and last the shell's result: code|<number>.
//
//   DesktopOpenProbe <address>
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

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    vimo::DialogPresenter::install(std::make_shared<WindowReporter>());
    const int code = vimo::shellExecute(QString::fromUtf8(argv[1]), QString(), QString());
    std::printf("code|%d\n", code);
    return 0;
}
