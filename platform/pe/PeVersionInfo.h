#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace vimo {

// The fixed part of a Windows version resource (VS_FIXEDFILEINFO).
struct FixedFileInfo {
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlags = 0;
    quint32 fileOS = 0;
    quint32 fileType = 0;
};

struct VersionTranslation {
    quint16 language = 0;
    quint16 codePage = 0;
};

// The version resource (VS_VERSIONINFO) of a Windows .exe or .dll, read without Windows. Every
// offset in the file is checked before use, so damaged or truncated files only ever give "no
// version", never a crash or an endless walk.
class PeVersionInfo {
public:
    enum class Status {
        Ok,
        NoVersion,   // no file, not a PE file, no version resource, or its location is damaged
        Unreadable,  // a version resource whose root block is damaged
    };

    static Status readFile(const QString &fileName, PeVersionInfo &info);
    static Status readImage(const QByteArray &image, PeVersionInfo &info);
    // Parses a VS_VERSIONINFO block as found in the resource.
    static Status parseBlock(const QByteArray &block, PeVersionInfo &info);

    const std::optional<FixedFileInfo> &fixedInfo() const { return m_fixed; }
    const QVector<VersionTranslation> &translations() const { return m_translations; }

    // A string value by its path below the root, "StringFileInfo\041d04b0\FileDescription"
    // (leading backslash optional, case-insensitive). Empty optional when there is none.
    std::optional<QString> stringValue(const QString &path) const;

private:
    std::optional<FixedFileInfo> m_fixed;
    QVector<VersionTranslation> m_translations;
    QHash<QString, QString> m_strings;  // "041d04b0\filedescription" -> value
};

}  // namespace vimo
