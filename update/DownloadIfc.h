#pragma once

#include <QString>

class QIODevice;

// The client of the maker's download server: challenge login, the file list, files and the
// three texts that do not change during a run.
class IDownloader {
public:
    virtual ~IDownloader() = default;

    virtual void Connect() = 0;
    // Appends the file's bytes to AStream at its current position; needs an earlier Connect.
    virtual void DownloadFileToStream(const QString &AFileName, QIODevice &AStream) = 0;
    virtual QString FetchFileContent(const QString &AFileName) = 0;
    virtual QString GetAddOns() = 0;
    virtual QString GetInfo() = 0;
    virtual QString GetNews() = 0;
    virtual QString GetPassword() const = 0;
    virtual QString GetURL() const = 0;
    virtual void SetPassword(const QString &AValue) = 0;
    virtual void SetURL(const QString &AValue) = 0;
};
