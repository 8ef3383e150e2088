/*
 * Keeps the four login values in plain fields behind the IMsSqlLoginData getters and setters;
 * subclasses implement Fetch by filling them through the setters. A fresh object answers Retry
 * with OS authentication off and an empty name and password, so a login that was never fetched
 * does not count as cancelled.
 */
#pragma once

#include "database/MsSqlDmIfc.h"

// A login held in fields; Fetch, which obtains it, is left to the kind of login.
class TLoginBaseData : public IMsSqlLoginData {
public:
    TLoginBaseData() = default;

    TLoginTryResult GetLoginTryResult() override { return FLoginTryResult; }
    QString GetPassword() override { return FPassword; }
    bool GetUseOsAuthent() override { return FUseOsAuthent; }
    QString GetUserName() override { return FUserName; }
    void SetLoginTryResult(TLoginTryResult AValue) override { FLoginTryResult = AValue; }
    void SetPassword(const QString &AValue) override { FPassword = AValue; }
    void SetUseOsAuthent(bool AValue) override { FUseOsAuthent = AValue; }
    void SetUserName(const QString &AValue) override { FUserName = AValue; }

private:
    TLoginTryResult FLoginTryResult = TLoginTryResult::Retry;
    QString FPassword;
    bool FUseOsAuthent = false;
    QString FUserName;
};
