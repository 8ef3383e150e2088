#pragma once

#include "update/DownloadIfc.h"

#include <QByteArray>

#include <memory>

namespace vimo {
class HttpClient;
}

// One instance for the run: the HTTP session (and so the server's login cookie) and the cached
// texts live as long as it does.
class TDownloader : public IDownloader {
public:
    TDownloader();
    ~TDownloader() override;

    void Connect() override;
    void DownloadFileToStream(const QString &AFileName, QIODevice &AStream) override;
    QString FetchFileContent(const QString &AFileName) override;
    QString GetAddOns() override;
    QString GetInfo() override;
    QString GetNews() override;
    QString GetPassword() const override { return FPassword; }
    QString GetURL() const override { return FUrl; }
    void SetPassword(const QString &AValue) override { FPassword = AValue; }
    void SetURL(const QString &AValue) override { FUrl = AValue; }

    // MD5 of the challenge's ASCII bytes followed by the password, as upper-case hex.
    static QString MakeLoginHash(const QString &AChallenge, const QString &APassword);
    // A query value as the server expects it: controls, blanks, non-ASCII and the characters
    // * < > # % " { } | \ ^ [ ] ` as %XX of their UTF-8 bytes; everything else as it stands.
    static QString EncodeQueryValue(const QString &AValue);
    // The HTTP client, so the owner can tune its time-out.
    vimo::HttpClient &Webber() { return *FWebber; }

private:
    QString HttpGetText(const QString &ARequest);
    QString CachedText(QString &ACache, const QString &AFileName);

    QString FAddOns;
    QString FInfo;
    QString FNews;
    QString FPassword;
    QString FUrl;
    std::unique_ptr<vimo::HttpClient> FWebber;
};

// The download server's base address: http://<AHost>/DUX/VimoDUXv8[_Test]/
QString GetDownloadBaseUrl(const QString &AHost, bool AUseTestDownload);
