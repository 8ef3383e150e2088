#pragma once

#include "database/MsSqlDbSettingsIfc.h"
#include "database/MsSqlLoginBase.h"

// The login stored in the database settings (the user or the admin login), read afresh on
// every Fetch. A stored user name or password that is empty gives way to a built-in one.
class TIniFileLoginData : public TLoginBaseData {
public:
    TIniFileLoginData(const IMsSqlDbSettingsPtr &ASettingsProvider, TDefaultLoginType ADefault);

    void Fetch() override;

private:
    struct TStoredLogin {
        QString Flag;
        QString UserName;
        QString Password;
    };
    TStoredLogin ReadStoredLogin();

    TDefaultLoginType FDefaultLoginType;
    IMsSqlDbSettingsPtr FSettingsProvider;
};
