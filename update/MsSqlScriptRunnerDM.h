#pragma once

#include "database/InterfacedDM.h"
#include "database/MsSqlDmIfc.h"
#include "foundation/VimoErrorListing.h"
#include "update/MsSqlScriptRunnerIfc.h"

#include "platform/sqlscript/SqlScript.h"

#include <QFile>
#include <QStringList>

#include <memory>

// Runs the tool's multi-batch SQL on the main connection of the database module, the one
// connection it was given at construction, whatever database that connection is using at the
// time and inside whatever transaction its caller has opened. Usable from any one thread at a
// time (the upgrade run calls it from a pool thread): it holds no widget, cursor or timer.
//
// Errors of a batch are listed under the current caption; an error of the database (what the
// driver reports, SQL Server's own errors above all) ends the script and is only listed, any
// other error is listed and raised. An argument that the script puts where it cannot stand is
// raised before the first batch (vimo::SqlArgumentError), neither listed nor spooled, like the
// other errors that come before any batch. The spool keeps each batch that was sent and one
// "ERROR: " line per error text, in memory, or appended to the spool file when one is named.
class TMsSqlScriptRunnerDM : public TdmInterfacedBase, public IMsSqlScriptRunner {
public:
    TMsSqlScriptRunnerDM(const IMsSqlDmInterfacePtr &AMsSqlDM, const QString &ASpoolFileName);
    ~TMsSqlScriptRunnerDM() override;

    void ExecuteFromStream(QIODevice &AStream, const QStringList &AArguments) override;
    // The text is run as it stands, every character kept.
    void ExecuteFromString(const QString &AString, const QStringList &AArguments) override;
    void ExecuteOneScript(const QString &AScriptResourceName, const QStringList &AArguments) override;
    void ExecuteScripts(const QStringList &AScriptNames, const QStringList &AArguments) override;
    void CheckArguments(const QString &AString, const QStringList &AArguments) override;
    void SetErrorCaption(const QString &AInfo) override { FErrorCaption = AInfo; }
    QString GetScriptErrorString() override;
    // Every spool entry followed by CR LF.
    QString GetSpool() override;
    QString GetSpoolFileName() override { return FSpoolFileName; }
    void ClearLoggings() override;
    QList<int> GetScriptErrorNumbers() override;

    // Decodes a script's bytes: a byte-order mark (UTF-8, UTF-16 LE or BE) chooses the
    // encoding, otherwise the bytes are ANSI.
    static QString DecodeScriptBytes(const QByteArray &ABytes);

private:
    void SetSpoolFileName(const QString &AValue);
    void ExecScript(const QStringList &ALines, const QStringList &AArguments);
    void MsSqlScriptSpoolPut(const QString &AText);
    void MsSqlScriptError(const std::exception_ptr &AException);

    vimo::SqlScript MsSqlScript;
    IMsSqlDmInterfacePtr FDM;
    vimo::DbConnectionPtr FConnection;
    QString FErrorCaption;
    std::unique_ptr<IVimoErrorListing> FErrorList;
    QList<int> FErrorNumbers;
    QString FSpoolFileName;
    QStringList FSpool;
    std::unique_ptr<QFile> FSpoolFile;  // open while a script runs with a spool file
};
