#pragma once

#include <QString>

#include <functional>
#include <memory>

// One registered lab: its number, its display name and the name of its own database. The
// values never change after creation, so they may be handed to other threads.
class ILabInfo {
public:
    virtual ~ILabInfo() = default;
    virtual int GetLabNr() const = 0;
    virtual QString GetLabName() const = 0;
    virtual QString GetDbName() const = 0;
};
using ILabInfoPtr = std::shared_ptr<ILabInfo>;

// Makes the ILabInfo values handed out by the lab controller.
class ILabInfoFactory {
public:
    virtual ~ILabInfoFactory() = default;
    virtual ILabInfoPtr Create(int ALabNr, const QString &ALabName, const QString &ADbName) = 0;
};

// Called once per lab by ILabController::IterateLabs.
using TLabIterator = std::function<void(const ILabInfoPtr &ALabInfo)>;

// The register of labs (table Labs of the common database), kept as an in-memory list over the
// main connection. Every operation but IterateLabs and the two Init operations needs the list
// to be open, which it is while the main connection is connected to the common database.
class ILabController {
public:
    virtual ~ILabController() = default;

    // Adds a lab and answers the number the server gave it.
    virtual int AddLab(const QString &ALabName, const QString &ADbName) = 0;
    // Removes the lab's row and its connection definitions; its database stays on the server.
    virtual void RemoveLab(int ALabNr) = 0;
    virtual void ChangeLabName(int ALabNr, const QString &ANewLabName) = 0;
    virtual ILabInfoPtr GetLabInfo(int ALabNr) = 0;
    virtual bool LabExists(int ALabNr) = 0;
    virtual int GetLabCount() = 0;
    // Calls the iterator once per lab in list order without moving the list's current row.
    virtual void IterateLabs(const TLabIterator &ALabIterator) = 0;
    // Make the lab's "User" or "Admin" connection definition afresh; answer its name.
    virtual QString GetLabConnectionDefUser(int ALabNr) = 0;
    virtual QString GetLabConnectionDefAdmin(int ALabNr) = 0;
    // Checks the server setting, points the main connection at the common database, connects.
    virtual void InitLabController() = 0;
    // Only points the main connection at the common database.
    virtual void InitLabControllerSilent() = 0;
};
using ILabControllerPtr = std::shared_ptr<ILabController>;
