#pragma once

#include "tests/support/FakeMsSqlSession.h"

#include <QPair>
#include <QString>
#include <QVector>

namespace vimo {

// Table Labs of the common database on a fake session: LabNr is an identity the server gives
// and never reuses, and the lab register's select, insert, update and delete statements are
// answered from the table (an update or delete of a missing number touches no row).
// `failWrites` makes every write fail with a SQL Server error, as a lost permission would.
class FakeLabsTable {
public:
    explicit FakeLabsTable(FakeMsSqlSession &session);

    // Adds a lab directly on the "server" and answers its number.
    int addLab(const QString &labName, const QString &dbName);
    // Deletes a row directly on the server, as another administrator would.
    void deleteLab(int labNr);
    // The server's rows as (LabNr, LabName, DbName) texts "nr|name|db", in table order.
    QStringList rows() const;
    void setFailWrites(bool fail) { FFailWrites = fail; }

    static const QString SelectSql;
    static const QString InsertSql;
    static const QString UpdateSql;
    static const QString DeleteSql;

private:
    int indexOf(int labNr) const;
    void checkWrite() const;

    FakeMsSqlSession &FSession;
    bool FFailWrites = false;
};

}  // namespace vimo
