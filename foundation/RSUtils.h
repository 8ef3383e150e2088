#pragma once

#include <QString>

// Starts the remote-support client so that the maker's support staff can take over the screen,
// or opens the maker's remote-support page when the client is not installed.
class TRSUtils {
public:
    TRSUtils() = delete;

    // Starts the client from APath (beside the running program when APath is empty); when it
    // is not there, opens the web page. True when the client or the page was started: a client
    // that is there but cannot be started answers false rather than pretend.
    static bool RunRemoteSupportExe(const QString &APath);
    static bool RunRemoteSupportWebb();

    static QString RemoteSupportUrl();

private:
    static QString GetRemoteSupportExeName(const QString &APath);
};
