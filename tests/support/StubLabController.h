#pragma once

// Header only: a lab register for tests of the services that walk the labs. Each lab is named
// after its database; numbers count from 1 in list order.

#include "database/LabControllerIfc.h"

#include <QStringList>

namespace vimo {

class StubLabController : public ILabController {
public:
    QStringList databases;

    int AddLab(const QString &, const QString &) override { return 0; }
    void RemoveLab(int) override {}
    void ChangeLabName(int, const QString &) override {}
    ILabInfoPtr GetLabInfo(int) override { return nullptr; }
    bool LabExists(int) override { return false; }
    int GetLabCount() override { return databases.size(); }
    void IterateLabs(const TLabIterator &AIterator) override
    {
        class Info : public ILabInfo {
        public:
            Info(int nr, QString db) : FNr(nr), FDb(std::move(db)) {}
            int GetLabNr() const override { return FNr; }
            QString GetLabName() const override { return FDb; }
            QString GetDbName() const override { return FDb; }

        private:
            int FNr;
            QString FDb;
        };
        for (int i = 0; i < databases.size(); ++i)
            AIterator(std::make_shared<Info>(i + 1, databases.at(i)));
    }
    QString GetLabConnectionDefUser(int) override { return {}; }
    QString GetLabConnectionDefAdmin(int) override { return {}; }
    void InitLabController() override {}
    void InitLabControllerSilent() override {}
};

}  // namespace vimo
