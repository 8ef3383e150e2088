/*
 * Fetches a script package by type from the file data module and unpacks it with the CAB handler
 * into a temporary folder. It then finds the file whose name holds the type's keyword and passes
 * it, opened, to a caller's function. GetScriptOfType decrypts that file,
 * GetUnencryptedScriptOfType reads it as ANSI text, and GetDbuClientDatasetData reads it as a
 * client dataset of numbered SQL steps. Every result is taken inside the callback given to
 * UnpackToTempDirectoryAndUse, which is where the unpacked folder is used.
 */
#include "update/ScriptHandling.h"
#include "foundation/VimoArgumentCheck.h"

#include "foundation/VimoCommonEncryptDecrypt.h"
#include "foundation/VimoUtilObj.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Format.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace {

}  // namespace

TScriptHandling::TScriptHandling(const ICabHandlerPtr &ACabHandler, const ILocalFileDMPtr &AFileTransfer)
{
    CheckArgumentNotNil(ACabHandler, QStringLiteral("CAB-hanteraren"));
    CheckArgumentNotNil(AFileTransfer, QStringLiteral("Fil-hanteraren"));
    FCabHandler = ACabHandler;
    FFilesDM = AFileTransfer;
}

QString TScriptHandling::ScriptTypeKeyword(int AType)
{
    // An unknown type gives an empty keyword; GetScriptFileName then finds nothing and
    // OpenScriptFile raises.
    switch (AType) {
    case ScriptCreate: return QStringLiteral("create");
    case ScriptDrop: return QStringLiteral("drop");
    case ScriptDbu: return QStringLiteral("dbu");
    case ScriptBaseData: return QStringLiteral("duxbasedata");
    case ScriptCreateUsers: return QStringLiteral("createusers");
    case ScriptAddUsersToDuxDb: return QStringLiteral("adduserstoduxdb");
    default: return QString();
    }
}

QString TScriptHandling::GetScriptFileName(const QString &AFolder, int AType)
{
    const QString keyword = ScriptTypeKeyword(AType);
    if (keyword.isEmpty())
        return QString();
    // A name matches when it holds the keyword anywhere, case ignored, and the listing is
    // unsorted. "CreateUsers.sql" holds both "createusers" and "create", so the first match
    // depends on directory order.
    const QFileInfoList files = QDir(AFolder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &file : files)
        if (file.fileName().toLower().contains(keyword))
            return file.absoluteFilePath();
    return QString();
}

void TScriptHandling::OpenScriptFile(QFile &AFile, int AType)
{
    // An empty name means that no file in the package matched the keyword.
    if (AFile.fileName().isEmpty())
        throw EInOutError(vimo::Format(
            QStringLiteral("Skriptpaket %d innehåller ingen fil med \"%s\" i namnet"), AType,
            ScriptTypeKeyword(AType)));
    if (!AFile.open(QIODevice::ReadOnly))
        throw EInOutError(vimo::Format(QStringLiteral("Filen %s kan inte öppnas: %s"),
                                       AFile.fileName(), AFile.errorString()));
}

void TScriptHandling::UseScriptFile(int AType, const TScriptFileProc &AUse)
{
    // The package content stays open for the whole unpacking, which reads from it.
    const std::unique_ptr<QIODevice> content = FFilesDM->OpenFileContent(AType);
    // Captures by reference; an error from opening the file or from AUse leaves through
    // UnpackToTempDirectoryAndUse to the caller.
    FCabHandler->UnpackToTempDirectoryAndUse(*content, [&](const QString &AFolder) {
        QFile file(GetScriptFileName(AFolder, AType));
        OpenScriptFile(file, AType);
        AUse(file);
    });
}

QString TScriptHandling::GetScriptOfType(int AType)
{
    QString result;
    UseScriptFile(AType, [&](QFile &AFile) { result = TVimoCommonEncryptDecrypt::DecryptAStream(AFile); });
    return result;
}

QString TScriptHandling::GetUnencryptedScriptOfType(int AType)
{
    QString result;
    UseScriptFile(AType, [&](QFile &AFile) { result = vimo::ansiToUnicode(AFile.readAll()); });
    return result;
}

TDbuSteps TScriptHandling::GetDbuClientDatasetData()
{
    TDbuSteps steps;
    UseScriptFile(ScriptDbu, [&](QFile &AFile) {
        const vimo::ClientDataSet data = vimo::ClientDataSet::loadFromDevice(AFile);
        const int nrField = data.requireField(QStringLiteral("nr"));
        const int sqlField = data.requireField(QStringLiteral("SqlText"));
        // Both fields must exist, or requireField raises before any row is read.
        steps.reserve(data.recordCount());
        for (int row = 0; row < data.recordCount(); ++row) {
            // A row with no number raises and counts rows from 1, so the third record is reported
            // as row 3; a missing SqlText becomes an empty string.
            const QVariant nr = data.value(row, nrField);
            if (nr.isNull())
                throw vimo::DataSetFileError(vimo::Format(
                    QStringLiteral("Uppdateringsrad %d saknar nummer (nr)"), row + 1));
            steps.append(TDbuStep{nr.toInt(), data.value(row, sqlField).toString()});
        }
    });
    return steps;
}
