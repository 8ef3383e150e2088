/*
 * Checks two login sources. TIniFileLoginData fills a login from the settings file, per login
 * type, each time Fetch runs. TMsSqlDialogLoginData asks the user through TLoginForm.
 * LoginDialogTest swaps the form's exec runner for Play, so a dialog that Fetch opens is never
 * shown: Play counts it and lets FUser act as the user. The previous runner is put back in
 * TearDown.
 */
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlLoginByInifile.h"
#include "database/MsSqlLoginDialog.h"
#include "tests/support/DuxSettingsFile.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Expected when the user keys are stored empty; they differ from the settings' own defaults used
// for missing keys.
const QString SUserPw = QStringLiteral("B47F0A19-2E6C-7F27-A5B1-9C3E7F20D648");
const QString SAdminPw = QStringLiteral("5D2E9C81-F04B-4A76-B3C8-E1A7264F90DB");

class IniFileLoginDataTest : public ::testing::Test {
protected:
    // Fetch reads the settings when called, so each case writes the file before calling this.
    std::shared_ptr<TLoginBaseData> Fetched(TDefaultLoginType AType)
    {
        auto login = std::make_shared<TIniFileLoginData>(FSettings, AType);
        login->Fetch();
        return login;
    }

    vimo::DuxSettingsFile FFile;
    std::shared_ptr<TMsSqlDbSettingsDUX> FSettings = std::make_shared<TMsSqlDbSettingsDUX>(QStringLiteral("Dux"));
};

TEST_F(IniFileLoginDataTest, LoginPerTypeWithBuiltInsForEmptyAndSettingsDefaultsForMissingKeys)
{
    // Empty stored values give the Qel built-ins, while missing keys give the settings' Dux
    // defaults. Admin reads only the admin keys and ignores OSAuthent. Unknown is always the OS
    // login, with empty user and password. Every Fetch leaves the try result at Retry.
    const struct {
        const char *name;
        QByteArray ini;
        TDefaultLoginType type;
        bool os;
        QString user;
        QString password;
    } cases[] = {
        {"stored user login", "[Database]\nOSAuthent=no\nUser_Name=u\nPassword=p\n", TDefaultLoginType::User, false,
         "u", "p"},
        {"empty user values", "[Database]\nOSAuthent=\nUser_Name=\nPassword=\n", TDefaultLoginType::User, false,
         "VimoQelUser", SUserPw},
        {"missing user keys", "", TDefaultLoginType::User, false, "VimoDuxUser",
         "A91C4E07-5B2D-4F68-8E13-7C0B9D2A4F51"},
        {"user os flag in lower case", "[Database]\nOSAuthent=yes\n", TDefaultLoginType::User, true, "VimoDuxUser",
         "A91C4E07-5B2D-4F68-8E13-7C0B9D2A4F51"},
        {"admin reads the admin keys only", "[Database]\nOSAuthent=YES\nUser_Name=u\nAdminUser_Name=a\nAdminPassword=ap\n",
         TDefaultLoginType::Admin, false, "a", "ap"},
        {"empty admin values", "[Database]\nAdminUser_Name=\nAdminPassword=\n", TDefaultLoginType::Admin, false,
         "VimoQelAdmin", SAdminPw},
        {"admin os flag", "[Database]\nOSAuthentAdmin=Yes\n", TDefaultLoginType::Admin, true, "VimoDuxAdmin",
         "3A9C62E4-C7A1-6B19-9F2A-61D5A0C8B374"},
        {"unknown is always the os login", "[Database]\nOSAuthent=NO\nUser_Name=u\n", TDefaultLoginType::Unknown, true,
         "", ""},
    };
    for (const auto &c : cases) {
        FFile.write(c.ini);
        const auto login = Fetched(c.type);
        EXPECT_EQ(login->GetUseOsAuthent(), c.os) << c.name;
        EXPECT_EQ(login->GetUserName(), c.user) << c.name;
        EXPECT_EQ(login->GetPassword(), c.password) << c.name;
        EXPECT_EQ(login->GetLoginTryResult(), TLoginTryResult::Retry) << c.name;
    }
}

TEST_F(IniFileLoginDataTest, EveryFetchReadsTheSettingsAfresh)
{
    FFile.write("[Database]\nAdminUser_Name=first\n");
    TIniFileLoginData login(FSettings, TDefaultLoginType::Admin);
    login.Fetch();
    // Changes the value through the setter between Fetches; the second Fetch picks it up.
    FSettings->SetDbSettingValue(QStringLiteral("AdminUser_Name"), QStringLiteral("second"));
    login.Fetch();
    EXPECT_EQ(login.GetUserName(), QStringLiteral("second"));
}

TEST_F(IniFileLoginDataTest, OsAuthenticationTypeTouchesNothingButTheFlag)
{
    // OsAuthentication only sets the flag; the user and password set before Fetch survive it.
    TIniFileLoginData login(FSettings, TDefaultLoginType::OsAuthentication);
    login.SetUserName(QStringLiteral("earlier"));
    login.SetPassword(QStringLiteral("pw"));
    login.Fetch();
    EXPECT_TRUE(login.GetUseOsAuthent());
    EXPECT_EQ(login.GetUserName(), QStringLiteral("earlier"));
    EXPECT_EQ(login.GetPassword(), QStringLiteral("pw"));
}

TEST_F(IniFileLoginDataTest, MissingSettingsAreRefused)
{
    try {
        // A null settings pointer is refused at construction with an Exception naming
        // ASettingsProvider.
        TIniFileLoginData login(nullptr, TDefaultLoginType::User);
        FAIL() << "made without settings";
    } catch (const vimo::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Specified argument cannot be nil: ASettingsProvider"));
    }
}

// Drives the login dialog without showing it: the runner gets the built dialog and plays the
// user's part.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override { FPrevious = TLoginForm::SetExecRunner([this](TLoginForm &form) { return Play(form); }); }
    void TearDown() override { TLoginForm::SetExecRunner(FPrevious); }

    int Play(TLoginForm &AForm)
    {
        ++FShown;
        // With no FUser set, the dialog counts as rejected.
        return FUser ? FUser(AForm) : int(QDialog::Rejected);
    }

    std::function<int(TLoginForm &)> FUser;
    int FShown = 0;
    TLoginForm::TExecRunner FPrevious;
};

TEST_F(LoginDialogTest, LaysOutTheSwedishTexts)
{
    TLoginForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inloggning"));
    EXPECT_EQ(form.OSInloggningCheckBox->text(), QStringLiteral("Använd systeminloggning"));
    EXPECT_FALSE(form.OSInloggningCheckBox->isChecked());
    EXPECT_EQ(form.UserInfoGroup->title(), QStringLiteral("Användaruppgifter"));
    EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.OkButton->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form.OkButton->isDefault());
    EXPECT_EQ(form.CancelButton->text(), QStringLiteral("Avbryt"));
}

// What the user types at once goes into the first field still to fill in.
TEST_F(LoginDialogTest, OpensWithTheFirstEmptyFieldFocused)
{
    for (const QString &user : {QString(), QStringLiteral("sa")}) {
        TLoginForm form;
        form.UserEdit->setText(user);
        form.show();
        // An empty user focuses UserEdit; a filled one moves on to PasswordEdit.
        QLineEdit *expected = user.isEmpty() ? form.UserEdit : form.PasswordEdit;
        EXPECT_EQ(form.focusWidget(), expected) << user.toStdString();
    }
}

TEST_F(LoginDialogTest, OkNeedsTheSystemLoginOrBothFields)
{
    // OK needs both user and password unless system login is checked, which also disables the user
    // group. Clicking a disabled OK never accepts, so result() stays Rejected.
    const struct {
        bool os;
        QString user;
        QString password;
        bool enabled;
    } cases[] = {
        {false, "", "", false}, {false, "sa", "", false}, {false, "", "pw", false},
        {false, "sa", "pw", true}, {true, "", "", true},
    };
    for (const auto &c : cases) {
        TLoginForm form;
        form.UserEdit->setText(c.user);
        form.PasswordEdit->setText(c.password);
        form.OSInloggningCheckBox->setChecked(c.os);
        EXPECT_EQ(form.OkAction->isEnabled(), c.enabled) << c.user.toStdString() << "/" << c.password.toStdString();
        EXPECT_EQ(form.OkButton->isEnabled(), c.enabled);
        EXPECT_EQ(form.UserInfoGroup->isEnabled(), !c.os);
        form.OkButton->click();
        EXPECT_EQ(form.result(), c.enabled ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
}

TEST_F(LoginDialogTest, OkFillsTheTypedLogin)
{
    FUser = [](TLoginForm &form) {
        form.UserEdit->setText(QStringLiteral("sa"));
        form.PasswordEdit->setText(QStringLiteral("secret"));
        form.OkButton->click();
        return form.result();
    };
    TMsSqlDialogLoginData login;
    // The typed login replaces the OS flag set before Fetch.
    login.SetUseOsAuthent(true);
    login.Fetch();
    EXPECT_EQ(login.GetLoginTryResult(), TLoginTryResult::Retry);
    EXPECT_FALSE(login.GetUseOsAuthent());
    EXPECT_EQ(login.GetUserName(), QStringLiteral("sa"));
    EXPECT_EQ(login.GetPassword(), QStringLiteral("secret"));
}

TEST_F(LoginDialogTest, SystemLoginLeavesUserAndPasswordAlone)
{
    FUser = [](TLoginForm &form) {
        form.UserEdit->setText(QStringLiteral("typed"));
        form.PasswordEdit->setText(QStringLiteral("typed"));
        form.OSInloggningCheckBox->setChecked(true);
        form.OkButton->click();
        return form.result();
    };
    // With system login checked, the typed fields are ignored: the user set earlier stays, and the
    // password reads empty.
    TMsSqlDialogLoginData login;
    login.SetUserName(QStringLiteral("kept"));
    login.Fetch();
    EXPECT_TRUE(login.GetUseOsAuthent());
    EXPECT_EQ(login.GetUserName(), QStringLiteral("kept"));
    EXPECT_EQ(login.GetPassword(), QString());
}

TEST_F(LoginDialogTest, CancelKeepsTheLoginAndIsNeverAskedAgain)
{
    FUser = [](TLoginForm &form) {
        form.UserEdit->setText(QStringLiteral("typed"));
        form.PasswordEdit->setText(QStringLiteral("typed"));
        form.CancelButton->click();
        return form.result();
    };
    // Cancel keeps the earlier user and sets the try result to Cancel.
    TMsSqlDialogLoginData login;
    login.SetUserName(QStringLiteral("kept"));
    login.Fetch();
    EXPECT_EQ(login.GetLoginTryResult(), TLoginTryResult::Cancel);
    EXPECT_EQ(login.GetUserName(), QStringLiteral("kept"));
    EXPECT_EQ(login.GetPassword(), QString());

    FUser = [](TLoginForm &form) {
        form.OSInloggningCheckBox->setChecked(true);
        form.OkButton->click();
        return form.result();
    };
    // After a cancel, a second Fetch does not open the dialog: FShown stays 1 and the result stays
    // Cancel.
    login.Fetch();
    EXPECT_EQ(FShown, 1);
    EXPECT_EQ(login.GetLoginTryResult(), TLoginTryResult::Cancel);
}

}  // namespace
