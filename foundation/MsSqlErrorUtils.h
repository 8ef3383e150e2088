#pragma once

#include <QString>

#include <memory>

// How a failed SQL Server call is classified (the classification itself lives with the
// database layer, which knows the native error).
enum class TMsSqlErrorTyp { NoMsSql = 0, DatabaseNotAccessible = 1, LoginFailed = 2, OtherError = 3 };

// Splits a driver message such as "Login failed [Microsoft][ODBC Driver][SQL Server]Cannot open"
// into a short heading (the words before the first tag) and the server's own words (after the
// last tag).
class IMsSqlErrorUtil {
public:
    virtual ~IMsSqlErrorUtil() = default;
    virtual QString GetDisplayText() = 0;
    virtual QString GetPrefix() = 0;
    virtual QString GetMessageText() = 0;
    virtual QString GetValue() = 0;
    virtual void SetValue(const QString &AValue) = 0;
};

class TMsSqlErrorUtil : public IMsSqlErrorUtil {
public:
    TMsSqlErrorUtil() = default;
    explicit TMsSqlErrorUtil(const QString &AValue) : FValue(AValue) {}

    QString GetDisplayText() override;
    QString GetPrefix() override;
    QString GetMessageText() override;
    QString GetValue() override { return FValue; }
    void SetValue(const QString &AValue) override { FValue = AValue; }

private:
    QString FValue;
};
