#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QPushButton;
class QTextEdit;

// The version news of the download server, with the published version and its date, and a
// button that prints the news.
class TNewsForm : public QDialog {
    Q_OBJECT
public:
    // Makes the printer "Skriv ut" prints on; by default the system's default printer.
    using TPrinterFactory = std::function<std::shared_ptr<QPrinter>()>;

    explicit TNewsForm(QWidget *AParent = nullptr);

    // Shows the news modally in a window of its own (no owner) and frees it when it closes.
    // AMemoText is rich text (RTF) or plain text.
    static void DisplayNews(const QString &AMemoText, const QString &AVersionString,
                            const QDateTime &ALastUpdateDate);

    void SetNewsData(const QString &AMemoText, const QString &AVersionString,
                     const QDateTime &ALastUpdateDate);
    // Prints the news under the job title "Versionsnyheter <version>". Raises when no printer
    // is there or the printer refuses the job, so a print that did not happen never looks done.
    void PrintButtonClick();

    static void SetPrinterFactory(TPrinterFactory AFactory);

    QWidget *LayoutControl = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *DateLabel = nullptr;
    QTextEdit *NewsMemo = nullptr;
    QPushButton *PrintButton = nullptr;

private:
    void CreateDesign();
};
