#include "shell/MiscInstallsForm.h"

#include "tests/shell/MaintenanceTestSupport.h"
#include "tests/support/DownloadServerFixture.h"
#include "tests/support/TestPictures.h"

#include "foundation/VimoDlgs.h"
#include "platform/app/ActionGuard.h"
#include "platform/folders/KnownFolders.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DialogPresenter.h"
#include "platform/ui/ImageComboBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// ---- the root folder of the maker's programs ---------------------------------------------------

TEST(AddOnRootFolder, StripsOnlyATrailingDuxFolder)
{
    struct Case {
        const char *ProgramPath;
        const char *Root;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Kestrova\\DUX\\", "C:\\Program Files\\Kestrova"},
        {"C:\\Program Files\\Kestrova\\dux", "C:\\Program Files\\Kestrova"},
        {"/opt/Kestrova/DUX/", "/opt/Kestrova"},
        // A "DUX" folder further up is part of the root, not the product's folder.
        {"C:\\DUX\\Kestrova\\DUX\\", "C:\\DUX\\Kestrova"},
        {"/srv/dux/program/", "/srv/dux/program/"},
        {"/opt/Kestrova/DUXNY/", "/opt/Kestrova/DUXNY/"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddOnRootFolder(QString::fromUtf8(c.ProgramPath)), QString::fromUtf8(c.Root)) << c.ProgramPath;
}

// ---- the dialog and the download ---------------------------------------------------------------

class AddOnInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VIMO_ROOT", Root.path().toUtf8());
        Downloads = vimo::KnownFolders::path(vimo::KnownFolder::Downloads);
        vimo::setApplicationExceptionHandler([this](const std::exception &AError) {
            const auto *own = dynamic_cast<const vimo::Exception *>(&AError);
            Errors << (own ? own->Message() : QString::fromUtf8(AError.what()));
        });
        Server.setPage("/addons/VimoLabel.exe", "label installer v1");
        Server.setPage("/addons/Bildarkiv.msi", "image archive installer");
    }
    void TearDown() override
    {
        vimo::setApplicationExceptionHandler(nullptr);
        qunsetenv("VIMO_ROOT");
    }

    QString Url(const QString &APath) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.port()).arg(APath);
    }
    QString List(const QString &AUrl, const QString &AParams = QStringLiteral("/S /D={pfkestrova}\\Label")) const
    {
        const auto escaped = [](QString AText) { return AText.replace(QLatin1String("\\"), QLatin1String("\\\\")); };
        return QStringLiteral(R"([{"URL":"%1","Caption":"VimoLabel","ImgIdx":15,"CommandLineParams":"%2"}])")
            .arg(escaped(AUrl), escaped(AParams));
    }
    // Opens the dialog on the list, picks the first entry and presses "Installera" ATimes times.
    void Install(const QString &AJson, int ATimes = 1)
    {
        Dialogs->answerForm([this, ATimes](QDialog &AForm) {
            auto &form = static_cast<TMiscInstallsForm &>(AForm);
            form.AppsComboBox->setCurrentIndex(0);
            for (int i = 0; i < ATimes; ++i)
                form.InstallButton->click();
            EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
            EXPECT_TRUE(form.FetchingInstalltionLabelItem->isHidden());
            return int(QDialog::Rejected);
        });
        TMiscInstallsForm::Execute(nullptr, AJson, QStringLiteral("/opt/Kestrova"));
    }
    QStringList DownloadedFiles() const
    {
        return QDir(Downloads).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir Root;
    QString Downloads;
    DownloadServerFixture Server;
    std::shared_ptr<vimo::ScriptedDialogPresenter> Dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter DialogScope{Dialogs};
    RecordedShellStarts Shell;
    QStringList Errors;
};

TEST_F(AddOnInstallerTest, DownloadsIntoDownloadsAndStartsTheInstallerWithTheRootFilledIn)
{
    Install(List(Url(QStringLiteral("/addons/VimoLabel.exe"))));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const QString file = QDir(Downloads).filePath(QStringLiteral("VimoLabel.exe"));
    QFile downloaded(file);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), QByteArray("label installer v1"));
    ASSERT_EQ(Shell.Starts.size(), 1);
    EXPECT_EQ(Shell.Starts.first().File, file);
    EXPECT_EQ(Shell.Starts.first().Params, QStringLiteral("/S /D=/opt/Kestrova\\Label"));
    EXPECT_EQ(Shell.Starts.first().Folder, QString());
    // An installer changes the machine: run as root it stays root, unlike the programs the
    // tool starts for the user.
    EXPECT_EQ(Shell.Starts.first().Verb, vimo::ShellVerb::Install);
}

TEST_F(AddOnInstallerTest, InstallingAgainOverwritesTheEarlierDownload)
{
    const QString json = List(Url(QStringLiteral("/addons/VimoLabel.exe")));
    Install(json);
    Server.setPage("/addons/VimoLabel.exe", "label installer v2");
    Install(json);
    QFile downloaded(QDir(Downloads).filePath(QStringLiteral("VimoLabel.exe")));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), QByteArray("label installer v2"));
    EXPECT_EQ(DownloadedFiles(), QStringList({"VimoLabel.exe"}));
    EXPECT_EQ(Shell.Starts.size(), 2);
}

TEST_F(AddOnInstallerTest, AFailedTransferLeavesNoPartialFileAndStartsNothing)
{
    struct Case {
        const char *Label;
        DownloadServerFixture::Failure Failure;
    };
    for (const Case &c : {Case{"status 404", DownloadServerFixture::Failure::NotFound},
                          Case{"broken transfer", DownloadServerFixture::Failure::Broken}}) {
        SCOPED_TRACE(c.Label);
        Errors.clear();
        Server.setPageFailure("/addons/Bildarkiv.msi", c.Failure);
        Install(List(Url(QStringLiteral("/addons/Bildarkiv.msi"))));
        EXPECT_EQ(Errors.size(), 1);
        EXPECT_TRUE(DownloadedFiles().isEmpty()) << DownloadedFiles().join(' ').toStdString();
        EXPECT_TRUE(Shell.Starts.isEmpty());
    }
}

TEST_F(AddOnInstallerTest, AFailedTransferKeepsAnEarlierDownloadOfTheSameName)
{
    Install(List(Url(QStringLiteral("/addons/Bildarkiv.msi"))));
    Server.setPageFailure("/addons/Bildarkiv.msi", DownloadServerFixture::Failure::Broken);
    Install(List(Url(QStringLiteral("/addons/Bildarkiv.msi"))));
    QFile downloaded(QDir(Downloads).filePath(QStringLiteral("Bildarkiv.msi")));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), QByteArray("image archive installer"));
    EXPECT_EQ(Shell.Starts.size(), 1);
}

TEST_F(AddOnInstallerTest, AnAddressWithoutAPlainFileNameIsRefusedBeforeAnythingIsFetched)
{
    const QString cases[] = {
        Url(QStringLiteral("/addons/")),                   // empty name
        Url(QStringLiteral("/addons/..")),                 // climbs out of Downloads
        Url(QStringLiteral("/addons/..\\..\\evil.exe")),   // climbs with the other separator
        Url(QStringLiteral("/addons/sub\\VimoLabel.exe")), // holds a separator
    };
    for (const QString &url : cases) {
        SCOPED_TRACE(url.toStdString());
        Errors.clear();
        Server.clearLog();
        Install(List(url));
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors.first().contains(url));
        EXPECT_TRUE(Server.requestTargets().isEmpty());
        EXPECT_TRUE(Shell.Starts.isEmpty());
    }
    EXPECT_TRUE(DownloadedFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(Root.path()).filePath(QStringLiteral("evil.exe"))));
}

TEST_F(AddOnInstallerTest, AStartThatFailsIsReported)
{
    RecordedShellStarts refusing(31);
    Install(List(Url(QStringLiteral("/addons/VimoLabel.exe"))));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("kunde inte startas")));
}

TEST_F(AddOnInstallerTest, OnlyEntriesWithAnAddressAreOfferedAndInstalleraNeedsAChoice)
{
    const QString json = QStringLiteral(
        R"([{"URL":"","Caption":"Utgått","ImgIdx":0,"CommandLineParams":""},)"
        R"({"URL":"%1","Caption":"VimoLabel","ImgIdx":15,"CommandLineParams":"/S"},)"
        R"({"URL":"%2","Caption":"Bildarkiv","ImgIdx":16,"CommandLineParams":"/q"}])")
                             .arg(Url(QStringLiteral("/addons/VimoLabel.exe")), Url(QStringLiteral("/addons/Bildarkiv.msi")));
    Dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TMiscInstallsForm &>(AForm);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Installation av tillägg"));
        EXPECT_EQ(form.AppsComboBox->count(), 2);
        EXPECT_EQ(form.AppsComboBox->itemText(0), QStringLiteral("VimoLabel"));
        EXPECT_FALSE(form.InstallAction->isEnabled());
        form.AppsComboBox->setCurrentIndex(1);
        EXPECT_TRUE(form.InstallAction->isEnabled());
        EXPECT_FALSE(vimo::saveTestPicture(form, QStringLiteral("MiscInstalls")).isEmpty());
        EXPECT_TRUE(vimo::showsTexts(form, {QString::fromUtf8("Välj tillägg att hämta och installera"),
                                            QStringLiteral("Bildarkiv"), QStringLiteral("Installera"),
                                            QString::fromUtf8("Stäng")}));
        form.InstallButton->click();
        return int(QDialog::Rejected);
    });
    TMiscInstallsForm::Execute(nullptr, json, QString());
    ASSERT_EQ(Shell.Starts.size(), 1);
    EXPECT_TRUE(Shell.Starts.first().File.endsWith(QStringLiteral("Bildarkiv.msi")));
    EXPECT_EQ(Shell.Starts.first().Params, QStringLiteral("/q"));

    Dialogs->answerForm([](QDialog &AForm) {
        auto &form = static_cast<TMiscInstallsForm &>(AForm);
        EXPECT_EQ(form.AppsComboBox->count(), 0);
        EXPECT_FALSE(form.InstallAction->isEnabled());
        return int(QDialog::Rejected);
    });
    TMiscInstallsForm::Execute(nullptr, QStringLiteral(R"([{"URL":"","Caption":"x","ImgIdx":0,"CommandLineParams":""}])"),
                               QString());
}

}  // namespace

// While the add-on download waits for a server that does not answer, a close of the dialog by
// its title bar or by Escape is answered at once by the question whether to end the tool
// anyway; Nej lets the download go on, and the dialog stays.
TEST_F(AddOnInstallerTest, ACloseOfTheDialogWhileItDownloadsIsAnsweredAtOnce)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Dialogs->setFallback(mrNo);
    QStringList answers;
    bool stayed = true;
    Dialogs->answerForm([&](QDialog &AForm) {
        auto &form = static_cast<TMiscInstallsForm &>(AForm);
        form.AppsComboBox->setCurrentIndex(0);
        QTimer user;
        vimo::BusyWait::keepRunningDuringWaits(&user);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QTcpSocket *asking = silent.nextPendingConnection();
            if (!asking)
                return;
            user.stop();
            for (const auto &[how, close] : std::vector<std::pair<QString, std::function<void()>>>{
                     {QStringLiteral("title bar"), [&] { form.windowHandle()->close(); }},
                     {QStringLiteral("Escape"), [&] { QTest::keyClick(form.windowHandle(), Qt::Key_Escape); }}}) {
                const int before = int(Dialogs->shown().size());
                close();
                answers << how + QStringLiteral(": ")
                               + (Dialogs->shown().size() == before + 1 ? Dialogs->last().instruction
                                                                        : QStringLiteral("nothing"));
                stayed = stayed && form.isVisible();
            }
            // The server goes away: the download ends with its error (a retry finds no server).
            silent.close();
            asking->abort();
        });
        user.start(10);
        form.InstallButton->click();
        return int(QDialog::Rejected);
    });
    TMiscInstallsForm::Execute(nullptr, List(QStringLiteral("http://127.0.0.1:%1/addons/VimoLabel.exe").arg(silent.serverPort())),
                               QStringLiteral("/opt/Kestrova"));

    const QString question = QStringLiteral("Verktyget väntar på svar från servern");
    EXPECT_EQ(answers.join(QLatin1Char('\n')).toStdString(),
              (QStringLiteral("title bar: ") + question + QStringLiteral("\nEscape: ") + question).toStdString());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Errors.size(), 1) << "the download's own error";
    EXPECT_TRUE(Shell.Starts.isEmpty());
}
