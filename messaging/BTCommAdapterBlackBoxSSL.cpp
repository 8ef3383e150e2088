/*
 * The TLS adapter accepts only the "stomp+ssl" scheme and hands out TLS transports whose options
 * are fixed in createTransport.
 */
#include "messaging/BTCommAdapterBlackBoxSSL.h"

#include "platform/stomp/StompTlsTransport.h"

bool TBTCommAdapterBlackBoxSSL::supportsProtocol(const QString &ProtocolName) const
{
    return ProtocolName == QLatin1String("stomp+ssl");
}

std::unique_ptr<vimo::stomp::StompTransport> TBTCommAdapterBlackBoxSSL::createTransport() const
{
    vimo::stomp::TlsOptions options;
    options.verifyPeer = false;
    options.minProtocolVersion = 0x0303;  // TLS 1.2
    return std::make_unique<vimo::stomp::TlsTransport>(options);
}

void TBTCommAdapterBlackBoxSSL::Register()
{
    // Checking by class name first means calling Register more than once leaves a single entry.
    if (!vimo::stomp::StompAdapterRegistry::isRegistered(ClassName()))
        vimo::stomp::StompAdapterRegistry::registerAdapter(
            std::make_shared<TBTCommAdapterBlackBoxSSL>());
}
