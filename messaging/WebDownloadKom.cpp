#include "messaging/WebDownloadKom.h"

#include "messaging/AddressPair.h"
#include "messaging/VimoKomConnStrStore.h"
#include "messaging/VimoKomConnection.h"
#include "messaging/VimoPkgData.h"
#include "messaging/WebDownloadKomProxy.h"
#include "platform/ui/BusyWait.h"

TWebDownloadKom::TWebDownloadKom(int AKundNr, const TWebDownloadKomSettings &ASettings)
    : FSettings(ASettings), FAddrPair(TAddressPair::CreateFromZero2No(AKundNr))
{
    ConnectServer();
}

TWebDownloadKom::~TWebDownloadKom()
{
    // Disconnecting talks to the server too.
    vimo::BusyWait::run([this] { FVimoKomConnection.reset(); });
}

bool TWebDownloadKom::UseTestServer() const { return FSettings.UseTestServer; }

void TWebDownloadKom::ConnectServer()
{
    const QString stored = UseTestServer() ? FSettings.TestServerStr : FSettings.ProductionServerStr;
    auto connection = std::make_shared<TVimoKomConnection>(std::make_shared<TVimoKomConnStrStore>(stored));
    // The queue is the one of customer id 0: the customer number travels as the packages'
    // receiver address only. Connecting may take up to the connect time-out: the window keeps
    // painting meanwhile.
    vimo::BusyWait::run([&connection] { connection->Connect(0); });
    FVimoKomConnection = connection;
}

void TWebDownloadKom::SendWebDownloadInfo(const IFileInfoListPtr &AFileInfoList)
{
    const TFileInfo *item = AFileInfoList ? AFileInfoList->GetMasterVersionItem() : nullptr;
    if (!item || !item->ShouldTryToSend())
        return;
    std::unique_ptr<TVimoPkgDataKwd103> report = BuildReport(*item);
    SendReport(*report);
}

std::unique_ptr<TVimoPkgDataKwd103> TWebDownloadKom::BuildReport(const TFileInfo &AItem) const
{
    auto report = std::make_unique<TVimoPkgDataKwd103>();
    report->SessionUnr = FSessionUNr;
    TWebDlKomp komp;
    komp.Beskrivning = AItem.Description;
    komp.Version = AItem.Version;
    komp.FileNumber = AItem.FileNumber;
    komp.Lyckades = AItem.SentSuccess();
    report->WebDlKomp.push_back(komp);
    return report;
}

void TWebDownloadKom::SendReport(TVimoPkgDataKwd103 &AData)
{
    // The report is a courtesy to the maker: a failure must not stop the user's update.
    try {
        TWebDownloadKomProxy proxy(FVimoKomConnection, FAddrPair);
        vimo::BusyWait::run([&proxy, &AData] { proxy.SendWebDownloadInfo(AData); });
    } catch (...) {
    }
}
