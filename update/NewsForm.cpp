/*
 * Builds and fills the version news dialog. CreateDesign puts two value labels, a read-only text
 * view and a print button in a layout control, and SetNewsData loads the news into the view and
 * the version and date into the labels. DisplayNews makes a form on the stack, fills it and runs
 * it modally. Printing goes through one printer factory shared by every form: SetPrinterFactory
 * replaces it, and an empty factory restores the default. A missing printer and a refused job both
 * raise an information instruction.
 */
#include "update/NewsForm.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/Visuals.h"
#include "platform/app/ActionGuard.h"
#include "platform/rtf/RtfReader.h"
#include "platform/ui/DialogPresenter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int CClientWidth = 581;
constexpr int CClientHeight = 431;
const QColor CNavy(0, 0, 128);

// Raises before any QPrinter is made; the QPrinter made afterwards prints on the system's default
// printer.
std::shared_ptr<QPrinter> DefaultPrinter()
{
    if (QPrinterInfo::defaultPrinter().isNull())
        RaiseInfoInstr(QStringLiteral("Ingen skrivare"),
                       QString::fromUtf8("Det finns ingen standardskrivare att skriva ut på."));
    return std::make_shared<QPrinter>(QPrinter::HighResolution);
}

TNewsForm::TPrinterFactory &PrinterFactory()
{
    // Made on first use and shared by every form, so a factory set by SetPrinterFactory holds
    // until it is set again.
    static TNewsForm::TPrinterFactory factory = DefaultPrinter;
    return factory;
}

QLabel *ValueLabel(QWidget *AParent, const char *AName)
{
    auto *label = new QLabel(AParent);
    label->setObjectName(QLatin1String(AName));
    // The version and date come from the maker's web page: shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(16);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CNavy);
    label->setPalette(palette);
    return label;
}

}  // namespace

TNewsForm::TNewsForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("NewsForm"));
    setWindowTitle(QStringLiteral("VIMO QEL Versionsnyheter"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    CreateDesign();
    // Sized after CreateDesign, so the starting size applies to the finished layout; resize sets
    // the client area, not the frame.
    resize(CClientWidth, CClientHeight);
}

void TNewsForm::CreateDesign()
{
    LayoutControl = CreateFormLayoutControl(this);
    // Relies on CreateFormLayoutControl giving the control a QVBoxLayout; any other layout type
    // breaks the static cast.
    auto *root = static_cast<QVBoxLayout *>(LayoutControl->layout());
    auto *labels = new QFormLayout;
    versionLabel = ValueLabel(LayoutControl, "versionLabel");
    DateLabel = ValueLabel(LayoutControl, "DateLabel");
    labels->addRow(QString::fromUtf8("Gällande programversion: "), versionLabel);
    labels->addRow(QStringLiteral("Versionsdatum:"), DateLabel);
    root->addLayout(labels);

    NewsMemo = new QTextEdit(LayoutControl);
    NewsMemo->setObjectName(QStringLiteral("NewsMemo"));
    NewsMemo->setReadOnly(true);
    NewsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch factor 1 gives the news view all the height the labels and buttons leave over.
    root->addWidget(NewsMemo, 1);

    PrintButton = new QPushButton(QStringLiteral("Skriv ut"), LayoutControl);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    PrintButton->setFixedSize(150, 40);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PrintButton);
    root->addLayout(buttons);
    vimo::onClicked(PrintButton, [this] { PrintButtonClick(); });

    // The skin is applied only when the visuals module exists; without it the form is built
    // unskinned.
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(LayoutControl);
}

void TNewsForm::DisplayNews(const QString &AMemoText, const QString &AVersionString,
                            const QDateTime &ALastUpdateDate)
{
    // The form has no parent and lives on the stack, so it is destroyed when execForm returns and
    // DisplayNews ends.
    TNewsForm form;
    form.SetNewsData(AMemoText, AVersionString, ALastUpdateDate);
    vimo::execForm(form);
}

void TNewsForm::SetNewsData(const QString &AMemoText, const QString &AVersionString,
                            const QDateTime &ALastUpdateDate)
{
    // The reader fills the view's document directly; the header allows RTF or plain text.
    vimo::RtfReader::read(AMemoText, *NewsMemo->document());
    // The same form whatever the regional settings; a date that was never published shows
    // as nothing rather than as a date from 1899.
    DateLabel->setText(ALastUpdateDate.isValid() ? ALastUpdateDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                 : QString());
    versionLabel->setText(AVersionString);
}

void TNewsForm::PrintButtonClick()
{
    // The factory is called on each click and may raise before anything is printed, as the default
    // does when no printer exists.
    const std::shared_ptr<QPrinter> printer = PrinterFactory()();
    printer->setDocName(QStringLiteral("Versionsnyheter ") + versionLabel->text());
    NewsMemo->document()->print(printer.get());
    // The state is checked after printing; for output to a file, where the printer name is empty,
    // the message names the output file.
    if (printer->printerState() == QPrinter::Error)
        RaiseInfoInstr(QStringLiteral("Utskriften misslyckades"),
                       QString::fromUtf8("Skrivaren %1 tog inte emot utskriften.")
                           .arg(printer->printerName().isEmpty() ? printer->outputFileName()
                                                                 : printer->printerName()));
}

void TNewsForm::SetPrinterFactory(TPrinterFactory AFactory)
{
    // An empty function brings back DefaultPrinter, so PrinterFactory never holds an empty
    // function to call.
    PrinterFactory() = AFactory ? std::move(AFactory) : TPrinterFactory(DefaultPrinter);
}
