#pragma once

#include "platform/core/Exception.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Runs multi-batch SQL Server scripts ("GO" lines end batches; "&1", "&2"... are replaced by
// the argument lines) on the main connection. SQL Server errors stop the script and are
// collected, not raised: clear the logs before a run and treat a non-empty
// GetScriptErrorString() afterwards as failure. Other errors are raised.
class IMsSqlScriptRunner {
public:
    virtual ~IMsSqlScriptRunner() = default;

    // A byte-order mark selects the encoding; without one the text is ANSI.
    virtual void ExecuteFromStream(QIODevice &AStream, const QStringList &AArguments) = 0;
    virtual void ExecuteFromString(const QString &AString, const QStringList &AArguments) = 0;
    // Runs one of the SQL texts the program carries, by resource name.
    virtual void ExecuteOneScript(const QString &AScriptResourceName, const QStringList &AArguments) = 0;
    virtual void ExecuteScripts(const QStringList &AScriptNames, const QStringList &AArguments) = 0;
    // Runs nothing: raises vimo::SqlArgumentError when the text puts an argument where it cannot
    // stand, as every run does before its first batch (platform/sqlscript/SqlScriptArguments.h).
    virtual void CheckArguments(const QString &AString, const QStringList &AArguments) = 0;
    // The caption under which the next errors are listed.
    virtual void SetErrorCaption(const QString &AInfo) = 0;
    virtual QString GetScriptErrorString() = 0;
    virtual QString GetSpool() = 0;
    virtual QString GetSpoolFileName() = 0;
    virtual void ClearLoggings() = 0;
    // The server's native numbers of the SQL Server errors collected since the logs were
    // cleared (so a caller can tell, say, a missing permission from other failures).
    virtual QList<int> GetScriptErrorNumbers() { return {}; }
};

// The collected errors of a script run, raised as one error whose message is the collected
// text; it keeps the server's native error numbers beside it.
class EMsSqlScriptErrors : public vimo::Exception {
public:
    EMsSqlScriptErrors(const QString &AMessage, QList<int> ANativeErrors)
        : vimo::Exception(AMessage), FNativeErrors(std::move(ANativeErrors))
    {
    }
    bool HasNativeError(int ANativeError) const { return FNativeErrors.contains(ANativeError); }
    const QList<int> &NativeErrors() const { return FNativeErrors; }

private:
    QList<int> FNativeErrors;
};
using IMsSqlScriptRunnerPtr = std::shared_ptr<IMsSqlScriptRunner>;
