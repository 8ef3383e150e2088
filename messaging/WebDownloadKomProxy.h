#pragma once

#include "messaging/VimoKomProxyBase.h"

class TVimoPkgDataKwd103;

// Sends download reports: one way, low priority, not persistent.
class TWebDownloadKomProxy : public TVimoKomProxyBase {
public:
    using TVimoKomProxyBase::TVimoKomProxyBase;

    // The data stays the caller's.
    void SendWebDownloadInfo(TVimoPkgDataKwd103 &ADataReq);
};
