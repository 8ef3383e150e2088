#pragma once

#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqMessage.h"
#include "messaging/VimoMqQueue.h"
#include "messaging/VimoPkg.h"

#include <QString>

#include <functional>
#include <memory>

// The address callback of a generic send: sets the addressing of the request envelope, normally
// through SetPkgReqParams. An empty callback leaves the addressing empty.
using TVimoPkgSetParamsProc = std::function<void(TVimoPkgReqAny &APkg)>;

// Argument checks of the package manager; each raises EVimoMqException.
class TVimoPkgMgrBase {
public:
    TVimoPkgMgrBase() = delete;

    static void CheckQueue(const TVimoMqQueue *AQueue);
    static void CheckPkg(const TVimoPkgAny *APkg);
    static void CheckTimeToLive(int ATimeToLive);
    static void CheckTimeOut(int ATimeOut);
    // A response with a status other than 0 raises its own code and text.
    static void CheckPkgStatus(const TVimoPkgRespAny *APkg);
};

// Addressing for address callbacks, with the package defaults for empty values.
void SetPkgBaseParams(TVimoPkgAny &APkg, const QString &AAddrFrom, const QString &AAddrTo,
                      quint8 ASystemFrom, quint8 ASystemTo, const QString &ACorrelationId);
// As SetPkgBaseParams with a new correlation id, then the access code.
void SetPkgReqParams(TVimoPkgReqAny &APkg, const QString &AAddrFrom, const QString &AAddrTo,
                     quint8 ASystemFrom, quint8 ASystemTo, const QString &AAccessCode);

// Packages as STOMP text messages: one way, or as a request that waits for its response. The
// envelope travels as the JSON body; its name and addressing also as message properties.
class TVimoPkgMgrSend : public TVimoPkgMgrBase {
public:
    // Sends the envelope one way; it stays the caller's.
    static void MessageSend(TVimoMqQueue *AQueue, const TVimoPkgAny *APackage,
                            TVimoMqMessagePriority APriority, TVimoMqMessageDeliveryMode ADeliveryMode,
                            int ATimeToLive);

    // Wraps AData in a request envelope, lets AAddrProc address it and sends it one way. AData
    // stays the caller's.
    template <typename T>
    static void MessageSend(TVimoMqQueue *AQueue, T *AData, const TVimoPkgSetParamsProc &AAddrProc,
                            TVimoMqMessagePriority APriority, TVimoMqMessageDeliveryMode ADeliveryMode,
                            int ATimeToLive)
    {
        TMethodTrace trace(QString::asprintf("MessageSend(%p, %p, %p, %d, %d, %d)", static_cast<void *>(AQueue),
                                             static_cast<void *>(AData), static_cast<const void *>(&AAddrProc),
                                             int(APriority), int(ADeliveryMode), ATimeToLive),
                           QStringLiteral("MessageSend()"));
        TraceData(T::GetPkgDataDescr());
        TVimoPkgReq<T> pkg(false, AData);
        if (AAddrProc)
            AAddrProc(pkg);
        MessageSend(AQueue, &pkg, APriority, ADeliveryMode, ATimeToLive);
    }

    // Sends a request made around AReqData and returns the response's data object, which the
    // caller owns. AReqData stays the caller's.
    template <typename TReq, typename TResp>
    static std::unique_ptr<TResp> MessageSendReceive(TVimoMqQueue *AQueue, TReq *AReqData,
                                                     const TVimoPkgSetParamsProc &AAddrProc,
                                                     TVimoMqMessagePriority APriority,
                                                     TVimoMqMessageDeliveryMode ADeliveryMode,
                                                     int ATimeToLive, int ATimeOut)
    {
        TMethodTrace trace(
            QString::asprintf("MessageSendReceive(%p, %p, %p, %d, %d, %d)", static_cast<void *>(AQueue),
                              static_cast<void *>(AReqData), static_cast<const void *>(&AAddrProc),
                              int(APriority), int(ADeliveryMode), ATimeToLive),
            QStringLiteral("MessageSendReceive()"));
        TraceData(TReq::GetPkgDataDescr());
        TVimoPkgReq<TReq> pkg(false, AReqData);
        if (AAddrProc)
            AAddrProc(pkg);
        auto response = MessageSendReceive<TReq, TResp>(AQueue, &pkg, APriority, ADeliveryMode, ATimeToLive, ATimeOut);
        return std::unique_ptr<TResp>(static_cast<TResp *>(response->ReleasePkgData()));
    }

    // Sends the request envelope and returns the response envelope, which owns its data.
    template <typename TReq, typename TResp>
    static std::unique_ptr<TVimoPkgResp<TResp>> MessageSendReceive(TVimoMqQueue *AQueue, TVimoPkgReq<TReq> *APkg,
                                                                   TVimoMqMessagePriority APriority,
                                                                   TVimoMqMessageDeliveryMode ADeliveryMode,
                                                                   int ATimeToLive, int ATimeOut)
    {
        auto response = std::make_unique<TVimoPkgResp<TResp>>(false);
        SendReceive(AQueue, APkg, APriority, ADeliveryMode, ATimeToLive, ATimeOut, *response);
        return response;
    }

    // The envelope as compact JSON text; empty for none.
    static QString PkgToJson(const TVimoPkgAny *APkg);

    // A new response envelope read from JSON text.
    template <typename TResp>
    static std::unique_ptr<TVimoPkgResp<TResp>> PkgFromJson(const QString &AText)
    {
        auto response = std::make_unique<TVimoPkgResp<TResp>>(false);
        ReadResponse(AText, *response);
        return response;
    }

private:
    // Method entry on construction, exit on destruction (also when an error leaves).
    class TMethodTrace {
    public:
        TMethodTrace(const QString &AEntry, const QString &AExit);
        ~TMethodTrace();

    private:
        QString FExit;
    };

    static void TraceData(const QString &ADescr);
    static std::unique_ptr<TVimoMqMessage> CreatePkgMessage(TVimoMqQueue *AQueue, const TVimoPkgAny &APkg);
    // Fills AResponse from the reply to APkg.
    static void SendReceive(TVimoMqQueue *AQueue, const TVimoPkgReqAny *APkg, TVimoMqMessagePriority APriority,
                            TVimoMqMessageDeliveryMode ADeliveryMode, int ATimeToLive, int ATimeOut,
                            TVimoPkgRespAny &AResponse);
    static void ReadResponse(const QString &AText, TVimoPkgRespAny &AResponse);
};
