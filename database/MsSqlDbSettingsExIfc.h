#pragma once

#include "database/MsSqlDbSettingsIfc.h"

// The database settings with the name of the common database (the lab register).
class IMsSqlDbSettingsEx : public IMsSqlDbSettings {
public:
    virtual QString GetCommonDatabaseName() = 0;
    virtual void SetCommonDatabaseName(const QString &AValue) = 0;
};

using IMsSqlDbSettingsExPtr = std::shared_ptr<IMsSqlDbSettingsEx>;
