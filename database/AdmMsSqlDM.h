#pragma once

#include "database/MsSqlIfcdExDM.h"

// The tool's main connection module: tells the whole process when the main connection has
// connected (integer message 2, once FILESDBSETTINGS is rebuilt) and disconnected (3), before
// the module's own listener runs.
class TAdminMsSqlDM : public TMsSqlDatabaseExDM {
public:
    using TMsSqlDatabaseExDM::TMsSqlDatabaseExDM;

    static constexpr int SConnectedMessage = 2;
    static constexpr int SDisconnectedMessage = 3;

protected:
    void NotifyConnected() override;
    void NotifyDisconnected() override;
};
