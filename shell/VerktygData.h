#pragma once

#include "database/LabControllerIfc.h"
#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "shellifc/VerktygDataIfc.h"

// Customer numbers of the registered labs and the switch of this computer's default login.
// Main thread only.
class TVerktygData : public IVerktygData {
public:
    TVerktygData(const IMsSqlExDmInterfacePtr &ADataIfc, const IMsSqlDbSettingsExPtr &ASettings,
                 const ILabControllerPtr &ALabController);

    void ChangeLoginDefault() override;
    TIntegerList GetLabNrs() override;
    TIntegerList GetManualLabNrs() override;

    // The query for one lab's customer numbers; the database name is quoted as an identifier.
    static QString CompanyNrSql(const QString &ADbName);

private:
    IMsSqlExDmInterfacePtr FDataIfc;
    IMsSqlDbSettingsExPtr FSettings;
    ILabControllerPtr FLabController;
};
