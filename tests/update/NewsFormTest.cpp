/*
 * Tests the news dialog: showing formatted news with version and date, a date format that ignores
 * the locale, and printing through a replaceable printer factory. The fixture records every
 * exception that reaches the application handler in Errors, so print failures become assertable
 * messages. TearDown resets the handler, printer factory and default locale so no test leaks them
 * into the next.
 */
#include "update/NewsForm.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/app/ActionGuard.h"
#include "platform/ui/DialogPresenter.h"
#include "tests/support/TestPictures.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// RTF fixture with a bold coloured heading, three bullet lines, italic and underlined runs, a
// code-page escape and a Unicode escape; the tests check that the last two come out as "ä" and
// "€".
const QString CNews = QString::fromUtf8(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red0\\green0\\blue128;}"
    "\\pard\\fs28\\b\\cf1 Nyheter i version 8.4\\b0\\cf0\\par\\fs20 "
    "\\bullet\\tab Snabbare uppdatering av labbens databaser\\par "
    "\\bullet\\tab {\\i Nytt:} utskrift av r\\'e4kningar med {\\ul QR-kod}\\par "
    "\\bullet\\tab Priser i \\u8364? visas r\\'e4tt\\par}");

// Every error that reaches the application's handler, by message.
class NewsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Own exceptions are recorded by Message(), any other std::exception by what(), so tests
        // compare the texts the user would see.
        vimo::setApplicationExceptionHandler([this](const std::exception &AError) {
            const auto *own = dynamic_cast<const vimo::Exception *>(&AError);
            Errors << (own ? own->Message() : QString::fromUtf8(AError.what()));
        });
    }
    void TearDown() override
    {
        // The handler captures this, and the factory may hold a printer from PrintToPdf, so both
        // must be cleared before the fixture is destroyed.
        vimo::setApplicationExceptionHandler(nullptr);
        TNewsForm::SetPrinterFactory(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    // "Skriv ut" prints into a PDF file; answers the printer it used.
    std::shared_ptr<QPrinter> PrintToPdf(TNewsForm &AForm, const QString &AFile)
    {
        // Shared so the test can still read docName() after printing; the factory lambda keeps its
        // own reference.
        auto printer = std::make_shared<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(AFile);
        TNewsForm::SetPrinterFactory([printer] { return printer; });
        // The checks that follow expect the PDF to be written by the time the click returns.
        QTest::mouseClick(AForm.PrintButton, Qt::LeftButton);
        return printer;
    }

    QStringList Errors;
    QTemporaryDir FDir;
};

}  // namespace

TEST_F(NewsFormTest, DisplayNewsShowsTheFormattedNewsWithVersionAndDate)
{
    // The scripted presenter runs the callback in place of showing the modal form, and its return
    // value becomes the dialog result.
    auto dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter scope(dialogs);
    dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TNewsForm &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("VIMO QEL Versionsnyheter"));
        // The form is shown with no parent window.
        EXPECT_EQ(form.parent(), nullptr);
        EXPECT_EQ(form.versionLabel->text(), QStringLiteral("8.4.2.117"));
        EXPECT_EQ(form.DateLabel->text(), QStringLiteral("2026-03-05"));
        EXPECT_TRUE(form.NewsMemo->isReadOnly());
        EXPECT_EQ(form.PrintButton->text(), QStringLiteral("Skriv ut"));
        const QTextDocument &news = *form.NewsMemo->document();
        EXPECT_EQ(news.blockCount(), 5);
        EXPECT_TRUE(news.toPlainText().contains(QString::fromUtf8("utskrift av räkningar")));
        EXPECT_TRUE(news.toPlainText().contains(QString::fromUtf8("Priser i € visas")));
        EXPECT_EQ(news.find(QStringLiteral("Nyheter")).charFormat().fontWeight(), QFont::Bold);
        EXPECT_TRUE(news.find(QStringLiteral("Nytt")).charFormat().fontItalic());
        EXPECT_FALSE(vimo::saveTestPicture(form, QStringLiteral("NewsForm")).isEmpty());
        return int(QDialog::Rejected);
    });
    // The date carries a time of day, but the label shows only the date.
    TNewsForm::DisplayNews(CNews, QStringLiteral("8.4.2.117"),
                           QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    // Exactly one form, named "NewsForm", went through the presenter.
    EXPECT_EQ(dialogs->formsShown(), QStringList{QStringLiteral("NewsForm")});
}

TEST_F(NewsFormTest, TheDateIsYearMonthDayWhateverTheRegionalSettings)
{
    // Three locales whose default short date formats differ; each must still give yyyy-MM-dd.
    const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::Swedish, QLocale::Sweden)};
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        TNewsForm form;
        form.SetNewsData(QString(), QString(), QDateTime(QDate(2026, 1, 7), QTime(23, 59)));
        EXPECT_EQ(form.DateLabel->text(), QStringLiteral("2026-01-07")) << locale.name().toStdString();
    }
    TNewsForm form;
    // An invalid date and time leaves the label empty rather than showing a placeholder.
    form.SetNewsData(QString(), QString(), QDateTime());
    EXPECT_EQ(form.DateLabel->text(), QString());
}

TEST_F(NewsFormTest, PrintingUsesTheVersionInTheJobTitle)
{
    TNewsForm form;
    form.SetNewsData(CNews, QStringLiteral("8.4.2.117"), QDateTime(QDate(2026, 3, 5), QTime()));
    const QString file = FDir.filePath(QStringLiteral("news.pdf"));
    const auto printer = PrintToPdf(form, file);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // The job title is "Versionsnyheter " followed by the version string.
    EXPECT_EQ(printer->docName(), QStringLiteral("Versionsnyheter 8.4.2.117"));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    // The title travels in the document's information as UTF-16.
    QByteArray title = "\xfe\xff";
    // PDF text strings in UTF-16BE start with the byte order mark FE FF; each ASCII character
    // becomes a zero byte followed by its code, so "V" is 00 56.
    for (const QChar c : QStringLiteral("Versionsnyheter 8.4"))
        title += '\0', title += char(c.unicode());
    EXPECT_TRUE(content.contains(title));
}

TEST_F(NewsFormTest, AnEmptyNewsTextOpensReadOnlyAndPrintsAnEmptyDocument)
{
    TNewsForm form;
    form.SetNewsData(QString(), QString(), QDateTime());
    EXPECT_TRUE(form.NewsMemo->document()->isEmpty());
    EXPECT_TRUE(form.NewsMemo->isReadOnly());
    const QString file = FDir.filePath(QStringLiteral("empty.pdf"));
    const auto printer = PrintToPdf(form, file);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // With an empty version, the trailing blank of the title remains.
    EXPECT_EQ(printer->docName(), QStringLiteral("Versionsnyheter "));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(NewsFormTest, WithoutADefaultPrinterTheUserIsToldInsteadOfNothingHappening)
{
    // Only meaningful on a machine without a default printer; otherwise a real print job would be
    // sent.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer; the test would print on it";
    TNewsForm form;
    form.SetNewsData(CNews, QStringLiteral("8.4"), QDateTime());
    QTest::mouseClick(form.PrintButton, Qt::LeftButton);
    // Exactly one error, with this message, and nothing else.
    EXPECT_EQ(Errors, QStringList{QString::fromUtf8("Det finns ingen standardskrivare att skriva ut på.")});
}

TEST_F(NewsFormTest, APrinterThatRefusesTheJobIsReported)
{
    TNewsForm form;
    form.SetNewsData(CNews, QStringLiteral("8.4"), QDateTime());
    // The PDF cannot be written into a folder that does not exist, so the print fails; only the
    // count of reported errors is checked, not the text.
    PrintToPdf(form, FDir.filePath(QStringLiteral("no-such-folder/news.pdf")));
    ASSERT_EQ(Errors.size(), 1);
}
