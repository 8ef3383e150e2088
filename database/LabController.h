#pragma once

#include "database/LabControllerIfc.h"
#include "database/MsSqlDbSettingsExIfc.h"
#include "database/MsSqlExDmIfc.h"

#include <QString>
#include <QVector>

#include <memory>

// One lab value; immutable.
class TLabInfo : public ILabInfo {
public:
    TLabInfo(int ALabNr, const QString &ALabName, const QString &ADbName);

    int GetLabNr() const override { return FLabNr; }
    QString GetLabName() const override { return FLabName; }
    QString GetDbName() const override { return FDbName; }

private:
    const int FLabNr;
    const QString FLabName;
    const QString FDbName;
};

// The factory used where no container makes one (the container registers its own).
class TLabInfoFactory : public ILabInfoFactory {
public:
    ILabInfoPtr Create(int ALabNr, const QString &ALabName, const QString &ADbName) override;
};

// The lab register over table Labs of the common database. It owns no connection: it follows
// the main connection of the database module, reloading its list whenever that connects to the
// common database. Each change is written to the server at once, and the in-memory list is put
// back as it was when the write fails.
class TdmLabController : public ILabController {
public:
    TdmLabController(const IMsSqlDbSettingsExPtr &ADUXDbSettings,
                     const IMsSqlExDmInterfacePtr &AMsSqlDm,
                     const std::shared_ptr<ILabInfoFactory> &ALabFactory, bool AKeepConnection);
    // Removes its listeners from the database module, so the module never calls a freed
    // controller, and deletes the connection definitions of the labs.
    ~TdmLabController() override;

    TdmLabController(const TdmLabController &) = delete;
    TdmLabController &operator=(const TdmLabController &) = delete;

    int AddLab(const QString &ALabName, const QString &ADbName) override;
    void RemoveLab(int ALabNr) override;
    void ChangeLabName(int ALabNr, const QString &ANewLabName) override;
    ILabInfoPtr GetLabInfo(int ALabNr) override;
    bool LabExists(int ALabNr) override;
    int GetLabCount() override;
    void IterateLabs(const TLabIterator &ALabIterator) override;
    QString GetLabConnectionDefUser(int ALabNr) override;
    QString GetLabConnectionDefAdmin(int ALabNr) override;
    void InitLabController() override;
    void InitLabControllerSilent() override;

    // The name of a lab's connection definition: "<nr>_<name>_<User|Admin>".
    static QString GetLabConnectionDefName(int ALabNr, const QString &ALabName,
                                           const QString &AUserType);

private:
    struct TLabRow {
        int LabNr = 0;
        QString LabName;
        QString DbName;
    };

    void OpenLabList();
    void CloseLabList();
    void ClearLabList();
    void CheckServerSetting();
    void CheckInitialized() const;
    void LocateLab(int ALabNr);
    int FindLab(int ALabNr) const;
    int GetLastIdentity();
    void CreateLabConnectionDef(const QString &ADefName, bool AIsAdmin);
    QString MakeLabConnectionDef(int ALabNr, bool AIsAdmin);
    void DeleteLabConnectionDefs();
    // Changes the list and writes the change to the server as one unit; on failure the list
    // is restored and the failure raised with AFailText.
    void ApplyChange(const std::function<void()> &AChangeList,
                     const std::function<void(vimo::DbConnection &)> &AWrite,
                     const QString &AFailText);
    void ConnectForChange();
    void DisconnectAfterChange();

    IMsSqlDbSettingsExPtr FDUXDbSettings;
    IMsSqlExDmInterfacePtr FMsSqlDm;
    vimo::DbConnectionPtr FConnection;
    std::shared_ptr<ILabInfoFactory> FLabInfoFactory;
    bool FKeepConnection = false;

    bool FListOpen = false;
    QVector<TLabRow> FLabs;
    int FCurrent = -1;
};
