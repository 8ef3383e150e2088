#pragma once

#include "database/MsSqlLoginBase.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// A login that the user types in the login dialog, asked once per object: later fetches keep
// the first answer, a cancel included.
class TMsSqlDialogLoginData : public TLoginBaseData {
public:
    void Fetch() override;

private:
    bool FFetched = false;
};

// The login dialog: the operating-system login, or a user name and password.
class TLoginForm : public QDialog {
public:
    // Runs the dialog and answers its result (QDialog::Accepted or Rejected). The default runs
    // exec(); tests put in a runner that drives the dialog without blocking.
    using TExecRunner = std::function<int(TLoginForm &)>;

    explicit TLoginForm(QWidget *AParent = nullptr);

    // Shows the dialog and fills ALoginData: Retry with the typed login after OK, else Cancel.
    static void Execute(IMsSqlLoginData &ALoginData);
    // Installs a runner (empty: back to exec()) and answers the one it replaced.
    static TExecRunner SetExecRunner(TExecRunner ARunner);

    QCheckBox *OSInloggningCheckBox = nullptr;
    QGroupBox *UserInfoGroup = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QAction *OkAction = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void FormCreate();
    void OkActionExecute();
    void OkActionUpdate();
    void OSInloggningCheckBoxClick();
    void FillLoginData(IMsSqlLoginData &ALoginData);
    void CentreOnMainWindow();

    static TExecRunner &ExecRunner();
};
