/*
 * Addresses a KWD103 download report with the proxy's address pair and puts it on the connection's
 * queue as a one-way message at low priority, not persistent.
 */
#include "messaging/WebDownloadKomProxy.h"

#include "messaging/VimoPkgMgr.h"

namespace {

// The tool's own system number as sender of a report.
constexpr quint8 CSystemFromVerktyg = 9;

}  // namespace

void TWebDownloadKomProxy::SendWebDownloadInfo(TVimoPkgDataKwd103 &ADataReq)
{
    CheckConnection();
    const IAddressPairPtr pair = FAddrPair;
    const auto address = [pair](TVimoPkgReqAny &APkg) {
        // Each package gets the pair's from and to addresses and the tool's system number 9 as
        // sender; the remaining parameters are zero and an empty string.
        SetPkgReqParams(APkg, pair->AddrFrom(), pair->AddrTo(), CSystemFromVerktyg, 0, QString());
    };
    TVimoPkgMgrSend::MessageSend<TVimoPkgDataKwd103>(FConn->Queue(), &ADataReq, address,
                                                     TVimoMqMessagePriority::mprLow,
                                                     TVimoMqMessageDeliveryMode::mdmNonPersistent, 0);
}
