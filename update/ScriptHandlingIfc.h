#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QIODevice;

// Receives the folder (no trailing delimiter) that holds the unpacked files.
using TUsageProc = std::function<void(const QString &AFolder)>;

// Unpacks the cabinets in which program files and script packages travel.
class ICabHandler {
public:
    virtual ~ICabHandler() = default;

    virtual void UnpackToTempDirectoryAndUse(QIODevice &AContent, const TUsageProc &AUsage) = 0;
    virtual void UnpackAndCopyToDestination(const QString &ASourceCab, const QString &ADestination,
                                            bool ADestIsDirectory) = 0;
};
using ICabHandlerPtr = std::shared_ptr<ICabHandler>;

// One numbered upgrade step of a lab database: its number and its SQL (itself a script with
// "GO" lines).
struct TDbuStep {
    int nr = 0;
    QString SqlText;
};
// The steps in the order in which they are to be run.
using TDbuSteps = QVector<TDbuStep>;

// The SQL scripts that travel as cabinets in the files database, one file number per kind.
class IScriptHandling {
public:
    virtual ~IScriptHandling() = default;

    // The kinds: file numbers of the script cabinets in the files database.
    static constexpr int ScriptCreate = 10;           // enciphered; re-creates procedures, triggers, views
    static constexpr int ScriptDrop = 11;             // enciphered; drops them before an upgrade
    static constexpr int ScriptDbu = 12;              // dataset file of the upgrade steps
    static constexpr int ScriptBaseData = 13;         // enciphered; base-data check of a lab database
    static constexpr int ScriptCreateUsers = 17;      // plain; logins and users
    static constexpr int ScriptAddUsersToDuxDb = 18;  // plain; users of one lab database

    // The upgrade steps of the step dataset file (kind 12), in file order.
    virtual TDbuSteps GetDbuClientDatasetData() = 0;
    // The deciphered text of an enciphered script.
    virtual QString GetScriptOfType(int AType) = 0;
    // Full path of the kind's script file directly in AFolder; empty when none matches.
    virtual QString GetScriptFileName(const QString &AFolder, int AType) = 0;
    // The text of a plain script, read as ANSI.
    virtual QString GetUnencryptedScriptOfType(int AType) = 0;
};
using IScriptHandlingPtr = std::shared_ptr<IScriptHandling>;
