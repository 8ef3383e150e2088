#pragma once

#include "messaging/AddressPair.h"
#include "messaging/VimoKomConnection.h"
#include "messaging/VimoPkgTypes.h"

// A service proxy on the message server: the connection with its queue and the addresses the
// proxy's packages carry.
class TVimoKomProxyBase {
public:
    TVimoKomProxyBase(IVimoKomConnectionPtr AConnection, IAddressPairPtr AAddrPair);
    virtual ~TVimoKomProxyBase() = default;

    // Raises EVimoMqException unless the connection has its queue.
    void CheckConnection() const;
    // The server's time; 0 when no answer came in time.
    TDateTime Ping(bool APingDb);

protected:
    IAddressPairPtr FAddrPair;
    IVimoKomConnectionPtr FConn;
};
