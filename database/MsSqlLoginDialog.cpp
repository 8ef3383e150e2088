/*
 * Asks the user for a login through a modal dialog. TMsSqlDialogLoginData::Fetch shows it through
 * TLoginForm::Execute and keeps the answer after that. The form enables OK only when the OS login
 * is ticked or both name and password are filled in. It maps OK to Retry and any other close to
 * Cancel, and copies the fields into the login only on OK. A replaceable exec runner lets
 * something other than exec drive the dialog.
 */
#include "database/MsSqlLoginDialog.h"

#include "platform/app/ActionGuard.h"
#include "platform/ui/BusySpan.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void TMsSqlDialogLoginData::Fetch()
{
    // Once fetched, even after a cancel, the answer is kept and later Fetch calls show no dialog;
    // if Execute throws, FFetched stays false.
    if (FFetched)
        return;
    TLoginForm::Execute(*this);
    FFetched = true;
}

TLoginForm::TLoginForm(QWidget *AParent) : QDialog(AParent)
{
    FormCreate();
}

void TLoginForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Inloggning"));

    OSInloggningCheckBox = new QCheckBox(QStringLiteral("Använd systeminloggning"), this);
    UserInfoGroup = new QGroupBox(QStringLiteral("Användaruppgifter"), this);
    UserEdit = new QLineEdit(UserInfoGroup);
    PasswordEdit = new QLineEdit(UserInfoGroup);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    auto *editors = new QFormLayout(UserInfoGroup);
    editors->addRow(QStringLiteral("Användare"), UserEdit);
    editors->addRow(QStringLiteral("Lösenord"), PasswordEdit);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Avbryt"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);

    auto *root = new QVBoxLayout(this);
    root->addWidget(OSInloggningCheckBox);
    root->addWidget(UserInfoGroup);
    root->addLayout(buttons);
    root->setSizeConstraint(QLayout::SetFixedSize);

    OkAction = new QAction(QStringLiteral("OK"), this);
    vimo::onTriggered(OkAction, [this] { OkActionExecute(); });
    vimo::onClicked(OkButton, [this] { OkAction->trigger(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(OSInloggningCheckBox, &QCheckBox::toggled, this, [this] { OSInloggningCheckBoxClick(); });
    connect(UserEdit, &QLineEdit::textChanged, this, [this] { OkActionUpdate(); });
    connect(PasswordEdit, &QLineEdit::textChanged, this, [this] { OkActionUpdate(); });
    // Run once so the group and OK start in the state an unticked box implies: with empty fields
    // OK begins disabled.
    OSInloggningCheckBoxClick();
}

void TLoginForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // What the user types at once belongs in the first field still to fill in.
    (UserEdit->text().isEmpty() ? UserEdit : PasswordEdit)->setFocus();
}

void TLoginForm::OkActionExecute()
{
    // The button may be pressed through a shortcut while the rule says no; the rule decides.
    OkActionUpdate();
    if (OkAction->isEnabled())
        accept();
}

void TLoginForm::OkActionUpdate()
{
    const bool enabled = OSInloggningCheckBox->isChecked()
        || (!UserEdit->text().isEmpty() && !PasswordEdit->text().isEmpty());
    OkAction->setEnabled(enabled);
    OkButton->setEnabled(enabled);
}

void TLoginForm::OSInloggningCheckBoxClick()
{
    // Ticking disables name and password but keeps their text; FillLoginData ignores that text
    // while the box is ticked.
    UserInfoGroup->setEnabled(!OSInloggningCheckBox->isChecked());
    OkActionUpdate();
}

void TLoginForm::FillLoginData(IMsSqlLoginData &ALoginData)
{
    ALoginData.SetUseOsAuthent(OSInloggningCheckBox->isChecked());
    // With the OS login the name and password already in the login object are left as they were.
    if (OSInloggningCheckBox->isChecked())
        return;
    ALoginData.SetUserName(UserEdit->text());
    ALoginData.SetPassword(PasswordEdit->text());
}

void TLoginForm::CentreOnMainWindow()
{
    const QWidget *main = QApplication::activeWindow();
    if (!main)
        return;
    adjustSize();
    // adjustSize comes first so rect() has its final size; the dialog's centre is then placed on
    // the centre of the active window's frame. Without an active window the dialog keeps its
    // default position.
    move(main->frameGeometry().center() - rect().center());
}

TLoginForm::TExecRunner &TLoginForm::ExecRunner()
{
    // A function-local static shared by every form; while it is empty, Execute uses exec().
    static TExecRunner runner;
    return runner;
}

TLoginForm::TExecRunner TLoginForm::SetExecRunner(TExecRunner ARunner)
{
    // Returns the runner it replaces, so a caller can put that runner back later.
    TExecRunner previous = std::move(ExecRunner());
    ExecRunner() = std::move(ARunner);
    return previous;
}

void TLoginForm::Execute(IMsSqlLoginData &ALoginData)
{
    TLoginForm form;
    form.CentreOnMainWindow();
    const TExecRunner &runner = ExecRunner();
    // Shown while the connect waits for it: the user answers it at once.
    const vimo::BusySpan::Pause answering;
    // A runner returns a QDialog result code in place of exec; any result other than Accepted
    // counts as Cancel.
    const int result = runner ? runner(form) : form.exec();
    ALoginData.SetLoginTryResult(result == QDialog::Accepted ? TLoginTryResult::Retry : TLoginTryResult::Cancel);
    if (ALoginData.GetLoginTryResult() == TLoginTryResult::Retry)
        form.FillLoginData(ALoginData);
}
