#pragma once

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedLoginUid.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace vimo {

class ScopedDialogPresenter;

// Catches what the tool opens through the desktop, so that no browser starts in a test, on the
// path this process takes. Not root, the desktop gets it through QDesktopServices, caught for
// the schemes named. Run as root the opening would be the user's who started the tool: with
// PKEXEC_UID, SUDO_UID and the login uid cleared there is none, and the address is shown in a
// window to copy, whose field is read here.
class DesktopOpenings : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpenings(QStringList schemes);
    ~DesktopOpenings() override;

    // False when a root run could not be freed of its login uid; the test cannot tell then
    // whose desktop would open the address.
    bool ready() const { return !FAsRoot || FLoginUid->isSet(); }
    bool asRoot() const { return FAsRoot; }
    // Whether a shell result says the address went where this path sends it: started by the
    // desktop, or (as root) shown to copy and not started.
    bool handed(int code) const;

    // The addresses opened or shown, in order.
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }

private:
    QStringList FSchemes;
    bool FAsRoot;
    std::optional<ScopedEnv> FPkexecUid;
    std::optional<ScopedEnv> FSudoUid;
    std::unique_ptr<ScopedLoginUid> FLoginUid;
    std::unique_ptr<ScopedDialogPresenter> FPresenter;
};

}  // namespace vimo
