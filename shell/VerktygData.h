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

// Where the local set-up finds the all-users settings files. Folders end with a delimiter.
// The shell's all-users application-data folder followed by ASubFolder (when given); empty
// path part when there is no such folder.
QString GetCommonAppDataSubFolder(const QString &ASubFolder);
QString GetAllUsersSettingsFileName();
// The "Settings" folder of the product below the program-data folder, beside the settings file.
// The product folder is spelt "DUX" here and "Dux" by the settings store; on Windows that is one
// folder, so the spelling of a folder that exists is taken. Empty without a program-data folder.
QString GetAllUsersSettingsFolder();
