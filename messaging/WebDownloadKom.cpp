#include "messaging/WebDownloadKom.h"

#include "foundation/VimoBaseExceptions.h"

// Provisional: the message-server connection is not built yet, so every construction fails
// the way an unreachable server does.
TWebDownloadKom::TWebDownloadKom(int AKundNr, const TWebDownloadKomSettings &ASettings)
    : FSettings(ASettings)
{
    Q_UNUSED(AKundNr);
    ConnectServer();
}

TWebDownloadKom::~TWebDownloadKom() = default;

void TWebDownloadKom::ConnectServer()
{
    RaiseErrorInfo(QString::fromUtf8("Fel i server-anslutning"),
                   QString::fromUtf8("Kunde inte ansluta till VimoKom-servern"),
                   QString::fromUtf8("Inte tillgängligt ännu"));
}

bool TWebDownloadKom::UseTestServer() const { return FSettings.UseTestServer; }

void TWebDownloadKom::SendWebDownloadInfo(const IFileInfoListPtr &AFileInfoList)
{
    Q_UNUSED(AFileInfoList);
}
