#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vimo {

// A private machine for one test: VIMO_ROOT points into a temporary folder (put back on
// destruction), and the Dux settings file there can be written and read as plain text.
class DuxSettingsFile {
public:
    DuxSettingsFile();
    ~DuxSettingsFile();
    DuxSettingsFile(const DuxSettingsFile &) = delete;
    DuxSettingsFile &operator=(const DuxSettingsFile &) = delete;

    QString fileName() const;
    void write(const QByteArray &iniText) const;
    QByteArray read() const;

private:
    QTemporaryDir FRoot;
    QByteArray FPreviousRoot;
    bool FHadRoot = false;
};

}  // namespace vimo
