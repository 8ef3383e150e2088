#pragma once

#include "shellifc/FileTransferIfc.h"
#include "update/ScriptHandlingIfc.h"

#include <QFile>
#include <QString>

#include <functional>

// Takes the SQL scripts out of their cabinets in the files database. The kind of a script is
// the file number of its cabinet; inside the cabinet the script is the first file whose name
// contains the kind's keyword. Kinds 10, 11 and 13 are enciphered (the tool's encrypted-text
// format), 17 and 18 are plain ANSI text, 12 is the dataset file of the upgrade steps.
// Holds nothing but its two services, so it may be called from any one thread at a time.
class TScriptHandling : public IScriptHandling {
public:
    TScriptHandling(const ICabHandlerPtr &ACabHandler, const ILocalFileDMPtr &AFileTransfer);

    TDbuSteps GetDbuClientDatasetData() override;
    QString GetScriptOfType(int AType) override;
    QString GetScriptFileName(const QString &AFolder, int AType) override;
    QString GetUnencryptedScriptOfType(int AType) override;

    // The keyword of a kind; empty for a number that is no script kind.
    static QString ScriptTypeKeyword(int AType);

private:
    using TScriptFileProc = std::function<void(QFile &AFile)>;
    // Unpacks the kind's cabinet and hands its opened script file to AUse; the unpacked files
    // are gone when this returns.
    void UseScriptFile(int AType, const TScriptFileProc &AUse);
    static void OpenScriptFile(QFile &AFile, int AType);

    ICabHandlerPtr FCabHandler;
    ILocalFileDMPtr FFilesDM;
};
