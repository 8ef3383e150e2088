#pragma once

#include "shellifc/FileTransferIfc.h"

#include <QByteArray>
#include <QString>

#include <memory>

class IAddressPair;
class IVimoKomConnection;
class TVimoPkgDataKwd103;

// What the download report needs to know about the maker's message servers. The shell fills it
// (the stored strings are build settings, the switch comes from the command line), so this
// library never reads the shell's command line itself.
struct TWebDownloadKomSettings {
    // Stored connection strings: cipher text, or "OKRYPTERAT" followed by the plain text.
    QString TestServerStr;
    QString ProductionServerStr;
    // The command line asked for the maker's test services.
    bool UseTestServer = false;
};

// Reports the outcome of a version download to the maker's message server as one KWD103
// package. Connected from construction to destruction.
class TWebDownloadKom {
public:
    // Connects to the test or production server; raises the connection's error (an EVimoInfo:
    // "Fel i anslutning"/"Serverinformation saknas" or "Fel i server-anslutning"/"Kunde inte
    // ansluta till VimoKom-servern"; the cipher's error for a stored string of neither form)
    // when it cannot, and then no object exists. The main thread keeps painting while it waits.
    TWebDownloadKom(int AKundNr, const TWebDownloadKomSettings &ASettings);
    ~TWebDownloadKom();

    TWebDownloadKom(const TWebDownloadKom &) = delete;
    TWebDownloadKom &operator=(const TWebDownloadKom &) = delete;

    // Reports the list's master-version file when a download of it was attempted. Never raises:
    // a report that cannot be sent is dropped.
    void SendWebDownloadInfo(const IFileInfoListPtr &AFileInfoList);

private:
    void ConnectServer();
    bool UseTestServer() const;
    std::unique_ptr<TVimoPkgDataKwd103> BuildReport(const TFileInfo &AItem) const;
    void SendReport(TVimoPkgDataKwd103 &AData);

    TWebDownloadKomSettings FSettings;
    std::shared_ptr<IAddressPair> FAddrPair;
    std::shared_ptr<IVimoKomConnection> FVimoKomConnection;
    QByteArray FSessionUNr;
};
