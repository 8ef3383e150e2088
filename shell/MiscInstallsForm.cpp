/*
 * Lets the user pick an add-on from a JSON list and install it. Installing downloads the installer
 * into the Downloads folder, puts the program root into its command-line parameters, and starts it
 * with the install verb. SetBusy shows a label and wait cursor around the download. Close requests
 * during that wait are answered by TCloseWhileBusy through closeEvent. The Install action is
 * enabled only while the combo box has a selection.
 */
#include "shell/MiscInstallsForm.h"

#include "foundation/CloseWhileBusy.h"
#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoDxLayoutUtils.h"
#include "foundation/VimoKnownFolders.h"
#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/app/ActionGuard.h"
#include "platform/core/ContainedPath.h"
#include "platform/core/Format.h"
#include "platform/http/HttpClient.h"
#include "platform/shell/ShellExecute.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ImageComboBox.h"
#include "update/JsonArrayHandler.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// Placeholder in an add-on's command-line parameters, replaced case-insensitively with
// FPathRootProgramKestrova.
const QString CPlaceholder = QStringLiteral("{PFKestrova}");

// The part of the address after its last "/", refused when it is no plain file name that stays
// inside the Downloads folder.
QString InstallerFileName(const QString &AUrl)
{
    // With no "/" at all, lastIndexOf gives -1 and the whole address is the name. For example
    // ".../a/setup.exe" gives "setup.exe", and ".../a/" gives "", which is refused.
    const QString name = AUrl.mid(AUrl.lastIndexOf(QLatin1Char('/')) + 1);
    const QString contained = vimo::containedRelativePath(name);
    // Refused when the contained form is empty, contains a "/" or differs from the raw name.
    if (contained.isEmpty() || contained.contains(QLatin1Char('/')) || contained != name)
        RaiseInfoInstr(QStringLiteral("Felaktig adress till tillägget"),
                       vimo::Format(QStringLiteral("Adressen \"%s\" slutar inte med ett filnamn som "
                                                   "installationen kan sparas under."),
                                    AUrl));
    return name;
}

}  // namespace

// Removes trailing separators, then a final "DUX" segment in any letter case. For example
// "C:\Prog\Dux\" gives "C:\Prog". A path without that segment comes back unchanged, trailing
// separators included.
QString AddOnRootFolder(const QString &AProgramPath)
{
    static const QRegularExpression trailing(QStringLiteral("[\\\\/]+$"));
    static const QRegularExpression trailingDux(QStringLiteral("[\\\\/]DUX$"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString path = AProgramPath;
    path.remove(trailing);
    if (!trailingDux.match(path).hasMatch())
        return AProgramPath;
    path.remove(trailingDux);
    return path;
}

TMiscInstallsForm::TMiscInstallsForm(QWidget *AMaster) : QDialog(AMaster)
{
    setObjectName(QStringLiteral("MiscInstallsForm"));
    setWindowTitle(QStringLiteral("Installation av tillägg"));
    CreateDesign(AMaster);
    // Made after CreateDesign, because it drives AppsComboBox.
    FWebRadioGroup = std::make_unique<TJsonRadioGroupHelper>(AppsComboBox);
    // While the download waits, the dialog's close is answered at once, as the main window's is.
    vimo::BusySpan::watchCloseRequests(this, CloseButton);
}

void TMiscInstallsForm::closeEvent(QCloseEvent *AEvent)
{
    // When Answer returns true it has dealt with the close, and the dialog's normal close is
    // skipped.
    if (!TCloseWhileBusy::Answer(*AEvent))
        QDialog::closeEvent(AEvent);
}

TMiscInstallsForm::~TMiscInstallsForm() = default;

void TMiscInstallsForm::CreateDesign(QWidget *AMaster)
{
    InstallAction = new QAction(QStringLiteral("Installera"), this);
    InstallAction->setObjectName(QStringLiteral("InstallAction"));
    vimo::onTriggered(InstallAction, [this] { InstallActionExecute(); });

    auto *root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Välj tillägg att hämta och installera"), this));
    auto *row = new QHBoxLayout;
    AppsComboBox = new vimo::ImageComboBox(this);
    AppsComboBox->setObjectName(QStringLiteral("AppsComboBox"));
    AppsComboBox->setMinimumWidth(300);
    if (VisualsDataModule) {
        QList<QIcon> icons;
        for (int i = 0; i < VisualsDataModule->ImageList.Count(); ++i)
            icons << VisualsDataModule->ImageList.Icon(i);
        AppsComboBox->setImages(icons);
    }
    row->addWidget(AppsComboBox, 1);
    InstallButton = CreateActionButton(InstallAction, this);
    row->addWidget(InstallButton);
    root->addLayout(row);
    FetchingInstalltionLabelItem = new QLabel(QStringLiteral("Hämtar installation"), this);
    FetchingInstalltionLabelItem->setObjectName(QStringLiteral("FetchingInstalltionLabelItem"));
    FetchingInstalltionLabelItem->hide();
    root->addWidget(FetchingInstalltionLabelItem);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    BindSharedCloseButton(CloseButton, AMaster);
    bottom->addWidget(CloseButton);
    root->addLayout(bottom);
    if (VisualsDataModule)
        VisualsDataModule->SkinLookAndFeel.Apply(this);
    // Re-evaluated on each selection change, so Install is available only while an add-on is
    // chosen.
    connect(AppsComboBox, &QComboBox::currentIndexChanged, this, [this] { InstallActionUpdate(); });
    // Sets the initial state: the combo box is still empty, so Install starts disabled.
    InstallActionUpdate();
}

void TMiscInstallsForm::Execute(QWidget *AMaster, const QString &AJsonString,
                                const QString &APathRootProgramKestrova)
{
    TMiscInstallsForm form(AMaster);
    form.SetPathRootProgramKestrova(APathRootProgramKestrova);
    form.SetJsonString(AJsonString);
    // Sized before centring, so the centring uses the final size.
    form.adjustSize();
    TVimoWinUtils::CentreOnForm(&form, AMaster);
    vimo::execForm(form);
}

void TMiscInstallsForm::SetJsonString(const QString &AJsonString)
{
    // Refills the add-on list, so the action state is recomputed right after.
    FWebRadioGroup->SetJSonString(AJsonString);
    InstallActionUpdate();
}

void TMiscInstallsForm::InstallActionUpdate()
{
    InstallAction->setEnabled(AppsComboBox->currentIndex() >= 0);
}

void TMiscInstallsForm::SetBusy(bool ABusy)
{
    FetchingInstalltionLabelItem->setVisible(ABusy);
    if (ABusy)
        FWaitCursor = TVimoWaitCursor::Create(Qt::WaitCursor);
    else
        FWaitCursor.reset();
    // Lets the label and cursor change show before the download starts.
    vimo::BusySpan::processEvents();
}

void TMiscInstallsForm::InstallActionExecute()
{
    // The selected entry's value is the key under which the helper looks up its address and
    // parameters.
    const int tag = AppsComboBox->currentValue().toInt();
    QString file;
    QString params;
    SetBusy(true);
    try {
        file = DownloadInstaller(FWebRadioGroup->GetUrl(tag));
        params = FWebRadioGroup->GetCommandLineParams(tag);
        params.replace(CPlaceholder, FPathRootProgramKestrova, Qt::CaseInsensitive);
    } catch (...) {
        // The label and wait cursor are cleared on an error too, before it goes on.
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    // An installer changes the machine: run as root it starts as root, where every other
    // program the tool starts runs as the user. A start that fails would otherwise leave the
    // user waiting for an installer that never comes.
    const int code = vimo::shellExecute(file, params, QString(), vimo::ShellVerb::Install);
    // As with the platform's ShellExecute, a result of 32 or less means the installer did not
    // start.
    if (code <= 32)
        RaiseInfo(vimo::Format(QStringLiteral("Installationen %s kunde inte startas.\r\rFeltext: %s"),
                               file, vimo::shellErrorText(code)));
}

QString TMiscInstallsForm::DownloadInstaller(const QString &AUrl)
{
    // The name is checked first, so an unusable address fails before any folder or file is made.
    const QString name = InstallerFileName(AUrl);
    const QString folder = TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind::Downloads);
    // The Downloads folder may not exist yet.
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    // Written beside the target and put in place only when the whole body has arrived: an
    // error status or a broken transfer leaves no partial installer behind (and an earlier
    // download of the same name untouched).
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        RaiseInfo(vimo::Format(QStringLiteral("Filen %s kan inte skapas: %s"), target, out.errorString()));
    vimo::HttpClient client;
    client.get(QUrl(AUrl), [&out, &target](const QByteArray &AChunk) {
        // A short write raises out of the chunk callback. The save file is then never committed,
        // and an uncommitted QSaveFile discards its temporary file.
        if (out.write(AChunk) != AChunk.size())
            RaiseInfo(vimo::Format(QStringLiteral("Filen %s kan inte skrivas: %s"), target, out.errorString()));
    });
    // Commit is what replaces the target; a failure here leaves any earlier file of that name
    // untouched.
    if (!out.commit())
        RaiseInfo(vimo::Format(QStringLiteral("Filen %s kan inte skrivas: %s"), target, out.errorString()));
    return target;
}
