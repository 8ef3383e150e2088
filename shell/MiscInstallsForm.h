#pragma once

#include "foundation/VimoWaitCursor.h"

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class TJsonRadioGroupHelper;

namespace vimo {
class ImageComboBox;
}

// The root folder of the maker's programs for an add-on's command line: the program folder
// without a trailing "DUX" folder (in any letter case), without a trailing delimiter. A folder
// that does not end in "DUX" is kept as it is.
QString AddOnRootFolder(const QString &AProgramPath);

// "Installation av tillägg": the add-ons the download server lists; the one picked is
// downloaded into the user's Downloads folder and its installer started through the shell.
class TMiscInstallsForm : public QDialog {
public:
    explicit TMiscInstallsForm(QWidget *AMaster = nullptr);
    ~TMiscInstallsForm() override;

    static void Execute(QWidget *AMaster, const QString &AJsonString,
                        const QString &APathRootProgramKestrova);

    void SetJsonString(const QString &AJsonString);
    void SetPathRootProgramKestrova(const QString &APath) { FPathRootProgramKestrova = APath; }

    vimo::ImageComboBox *AppsComboBox = nullptr;
    QAction *InstallAction = nullptr;
    QPushButton *InstallButton = nullptr;
    QLabel *FetchingInstalltionLabelItem = nullptr;
    QPushButton *CloseButton = nullptr;

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void CreateDesign(QWidget *AMaster);
    void InstallActionUpdate();
    void InstallActionExecute();
    void SetBusy(bool ABusy);
    // Downloads the installer into the Downloads folder and answers the file's path.
    QString DownloadInstaller(const QString &AUrl);

    QString FPathRootProgramKestrova;
    std::shared_ptr<IVimoWaitCursor> FWaitCursor;
    std::unique_ptr<TJsonRadioGroupHelper> FWebRadioGroup;
};
