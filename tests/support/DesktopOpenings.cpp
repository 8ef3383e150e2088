/*
 * Collects the addresses the tool opens into urls. Handlers for the given schemes call the open
 * slot. As root, the uid variables and login uid are scoped away and a scripted presenter reads
 * each address window's field into the same list.
 */
#include "tests/support/DesktopOpenings.h"

#include "platform/shell/ShellExecute.h"
#include "platform/ui/DialogPresenter.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>

#include <unistd.h>

namespace vimo {

namespace {

// Answers every address window by taking the address from its field and closing it.
class AddressWindowReader : public ScriptedDialogPresenter {
public:
    explicit AddressWindowReader(DesktopOpenings &owner) : FOwner(owner) {}
    int runForm(QDialog &form) override
    {
        const auto *field = form.findChild<QLineEdit *>();
        if (!field)
            return ScriptedDialogPresenter::runForm(form);  // not an address window: no script
        const QString shown = field->text();
        // A leading slash marks a local path, which becomes a file URL. Anything else is parsed as
        // an address.
        FOwner.open(shown.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(shown) : QUrl(shown));
        return QDialog::Rejected;
    }

private:
    DesktopOpenings &FOwner;
};

}  // namespace

DesktopOpenings::DesktopOpenings(QStringList schemes)
    : FSchemes(std::move(schemes)), FAsRoot(::geteuid() == 0)
{
    for (const QString &scheme : FSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
    if (!FAsRoot)
        return;
    FPkexecUid.emplace("PKEXEC_UID");
    FSudoUid.emplace("SUDO_UID");
    FLoginUid = std::make_unique<ScopedLoginUid>(ScopedLoginUid::kUnset);
    FPresenter = std::make_unique<ScopedDialogPresenter>(std::make_shared<AddressWindowReader>(*this));
}

DesktopOpenings::~DesktopOpenings()
{
    for (const QString &scheme : FSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

bool DesktopOpenings::handed(int code) const
{
    // As root, only an access-denied result counts as handed, because the address is meant to be
    // shown rather than started. Otherwise any code above 32 counts.
    return FAsRoot ? code == ShellCode::AccessDenied : code > 32;
}

}  // namespace vimo
