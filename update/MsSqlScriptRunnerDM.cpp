/*
 * Runs SQL Server scripts through vimo::SqlScript on the data module's connection. The constructor
 * sets "GO" as the batch separator and sends the engine's error and spool callbacks to member
 * handlers. Every Execute variant turns its source into lines and goes through ExecScript, which
 * opens the spool file for that run and treats the run as one database change. Error texts gather
 * in FErrorList, native numbers in FErrorNumbers and spool text in FSpool or the file, until
 * ClearLoggings empties them; the getters only read that state.
 */
#include "update/MsSqlScriptRunnerDM.h"

#include "foundation/VimoArgumentCheck.h"

#include "foundation/VimoUtilObj.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/DatabaseChange.h"
#include "platform/core/Format.h"
#include "platform/odbc/OdbcError.h"

#include <QStringDecoder>

namespace {

// Ends each spool line, in the file and in GetSpool, and joins the error texts of an exception of
// unknown type.
const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

TMsSqlScriptRunnerDM::TMsSqlScriptRunnerDM(const IMsSqlDmInterfacePtr &AMsSqlDM,
                                           const QString &ASpoolFileName)
{
    CheckArgumentNotNil(AMsSqlDM, QStringLiteral("MsSql datamodul"));
    FErrorList = std::make_unique<TVimoErrorListing>();
    FDM = AMsSqlDM;
    // The owning pointer is kept here because the script engine is given only the raw pointer.
    FConnection = FDM->GetConnection();
    MsSqlScript.setConnection(FConnection.get());
    MsSqlScript.setCommandSeparator(QStringLiteral("GO"));
    // The lambda captures this; the engine is a member, so it is destroyed together with the
    // runner it calls back.
    MsSqlScript.setErrorHandler([this](const std::exception_ptr &e) { MsSqlScriptError(e); });
    SetSpoolFileName(ASpoolFileName);
}

TMsSqlScriptRunnerDM::~TMsSqlScriptRunnerDM() = default;

void TMsSqlScriptRunnerDM::SetSpoolFileName(const QString &AValue)
{
    FSpoolFileName = AValue;
    // The handler is installed whatever the name is; MsSqlScriptSpoolPut decides for each text
    // between memory and file.
    MsSqlScript.setSpoolHandler([this](const QString &text) { MsSqlScriptSpoolPut(text); });
}

void TMsSqlScriptRunnerDM::MsSqlScriptSpoolPut(const QString &AText)
{
    // FSpoolFile is set only while ExecScript runs with a non-empty spool file name, so text
    // spooled at any other time goes to FSpool.
    if (!FSpoolFile) {
        FSpool.append(AText);
        return;
    }
    FSpoolFile->write((AText + kLineEnd).toUtf8());
}

void TMsSqlScriptRunnerDM::MsSqlScriptError(const std::exception_ptr &AException)
{
    // Rethrowing the stored exception lets the catch clauses choose by type; OdbcError is tried
    // first so that its diagnostic records are read.
    try {
        std::rethrow_exception(AException);
    } catch (const vimo::OdbcError &e) {
        // Warnings add no number, but the error still gets one listing entry: three records, one
        // of them a warning, add two numbers and one text.
        for (const vimo::DbDiagRecord &record : e.records())
            if (!record.isWarning())
                FErrorNumbers.append(record.nativeError);
        FErrorList->AddError(FErrorCaption, e.Message());
    } catch (const vimo::Exception &e) {
        FErrorList->AddError(FErrorCaption, e.Message());
    } catch (const std::exception &e) {
        FErrorList->AddError(FErrorCaption, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // An exception of no known type is listed with the texts SqlScript::errorTexts finds in
        // it, one per CR LF line.
        FErrorList->AddError(FErrorCaption, vimo::SqlScript::errorTexts(AException).join(kLineEnd));
    }
}

void TMsSqlScriptRunnerDM::ExecScript(const QStringList &ALines, const QStringList &AArguments)
{
    MsSqlScript.setArguments(AArguments);
    // Append mode makes repeated runs add to the same file until ClearLoggings removes it; a file
    // that fails to open is dropped before raising, so no run starts.
    if (!FSpoolFileName.isEmpty()) {
        FSpoolFile = std::make_unique<QFile>(FSpoolFileName);
        if (!FSpoolFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
            const QString reason = FSpoolFile->errorString();
            FSpoolFile.reset();
            throw EInOutError(vimo::Format(QStringLiteral("Loggfilen %s kan inte skrivas: %s"),
                                           FSpoolFileName, reason));
        }
    }
    // Closes and drops the spool file on every way out of ExecScript, including an exception from
    // execute that is not swallowed below.
    struct CloseSpool {
        std::unique_ptr<QFile> &file;
        ~CloseSpool() { file.reset(); }
    } closeSpool{FSpoolFile};
    // Every batch changes the server, and a batch that has run stays: the whole script is one
    // change.
    const vimo::DatabaseChange changing;
    // Only OdbcError is swallowed; any other exception leaves ExecScript after the error handler
    // has listed it.
    try {
        MsSqlScript.execute(ALines);
    } catch (const vimo::OdbcError &) {
        // Listed by the error event; the caller reads it from GetScriptErrorString.
    }
}

void TMsSqlScriptRunnerDM::ExecuteFromStream(QIODevice &AStream, const QStringList &AArguments)
{
    // The whole stream is read at once; DecodeScriptBytes chooses the encoding from its first
    // bytes.
    const QString text = DecodeScriptBytes(AStream.readAll());
    ExecScript(vimo::SqlScript::splitLines(text), AArguments);
}

void TMsSqlScriptRunnerDM::ExecuteFromString(const QString &AString, const QStringList &AArguments)
{
    ExecScript(vimo::SqlScript::splitLines(AString), AArguments);
}

void TMsSqlScriptRunnerDM::ExecuteOneScript(const QString &AScriptResourceName,
                                            const QStringList &AArguments)
{
    QStringList lines;
    // Resource scripts arrive already split into lines, so splitLines is not used here.
    TVimoUtilObj::LoadStringsFromResource(AScriptResourceName, lines);
    ExecScript(lines, AArguments);
}

void TMsSqlScriptRunnerDM::ExecuteScripts(const QStringList &AScriptNames,
                                          const QStringList &AArguments)
{
    // Each script is a separate run with the same arguments and their errors pile up. An SQL
    // Server error in one script does not stop the next, but any raised error ends the loop.
    for (const QString &name : AScriptNames)
        ExecuteOneScript(name, AArguments);
}

void TMsSqlScriptRunnerDM::CheckArguments(const QString &AString, const QStringList &AArguments)
{
    // Splits the text the same way ExecuteFromString does, so the check sees the lines a run would
    // get.
    MsSqlScript.checkArguments(vimo::SqlScript::splitLines(AString), AArguments);
}

QString TMsSqlScriptRunnerDM::GetScriptErrorString()
{
    return FErrorList->GetErrorMessage();
}

QString TMsSqlScriptRunnerDM::GetSpool()
{
    QString result;
    for (const QString &line : FSpool)
        result += line + kLineEnd;
    return result;
}

QList<int> TMsSqlScriptRunnerDM::GetScriptErrorNumbers()
{
    return FErrorNumbers;
}

void TMsSqlScriptRunnerDM::ClearLoggings()
{
    FErrorList->Clear();
    FErrorNumbers.clear();
    FSpool.clear();
    // Removing the spool file means the next run's append starts with an empty file.
    if (!FSpoolFileName.isEmpty() && QFile::exists(FSpoolFileName))
        QFile::remove(FSpoolFileName);
}

QString TMsSqlScriptRunnerDM::DecodeScriptBytes(const QByteArray &ABytes)
{
    struct Mark {
        QByteArray bom;
        QStringConverter::Encoding encoding;
    };
    // Marks are tried in table order and the first one the bytes start with wins.
    static const Mark marks[] = {
        {QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
        {QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        {QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
    };
    for (const Mark &mark : marks) {
        if (!ABytes.startsWith(mark.bom))
            continue;
        // The mark's own bytes are cut off before decoding, so the text does not begin with a
        // byte-order-mark character.
        QStringDecoder decoder(mark.encoding, QStringConverter::Flag::Stateless);
        return decoder.decode(ABytes.mid(mark.bom.size()));
    }
    // Without a mark the bytes are read as ANSI through the codepage module.
    return vimo::ansiToUnicode(ABytes);
}
