/*
 * Holds a proxy's connection and address pair and implements the ping round trip, which asks the
 * server for its time.
 */
#include "messaging/VimoKomProxyBase.h"

#include "messaging/VimoPkgMgr.h"

TVimoKomProxyBase::TVimoKomProxyBase(IVimoKomConnectionPtr AConnection, IAddressPairPtr AAddrPair)
    : FAddrPair(std::move(AAddrPair)), FConn(std::move(AConnection))
{
}

void TVimoKomProxyBase::CheckConnection() const { FConn->CheckConnected(); }

TDateTime TVimoKomProxyBase::Ping(bool APingDb)
{
    CheckConnection();
    TVimoPkgDataAdm101 request;
    request.PingDb = APingDb;
    // The lambda captures its own copy of the shared pointer, so the pair stays alive while the
    // send uses it.
    const IAddressPairPtr pair = FAddrPair;
    const auto address = [pair](TVimoPkgReqAny &APkg) {
        SetPkgReqParams(APkg, pair->AddrFrom(), pair->AddrTo(), pair->SystemFrom(), pair->SystemTo(), QString());
    };
    std::unique_ptr<TVimoPkgDataAdm201> response;
    try {
        // Sent non-persistent at normal priority; both time-out values go unchanged to
        // MessageSendReceive.
        response = TVimoPkgMgrSend::MessageSendReceive<TVimoPkgDataAdm101, TVimoPkgDataAdm201>(
            FConn->Queue(), &request, address, TVimoMqMessagePriority::mprNormal,
            TVimoMqMessageDeliveryMode::mdmNonPersistent, 13000, 15000);
    } catch (const EVimoMqResponseTimeout &) {
        // Only a response time-out is absorbed here; any other send or receive error still
        // propagates.
        return TDateTime{};
    }
    // A response without data says nothing about the server's time.
    if (!response)
        throw EVimoMqIllegalPackage(0, QString::fromUtf8("Ogiltigt paketinnehåll i meddelande"));
    return response->PingTime;
}
