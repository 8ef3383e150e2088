#pragma once

#include <QString>
#include <QVector>

// Every SQL text the tool itself sends to SQL Server, recorded from the code that sends it: each
// service runs its paths once against the scripted server session, which keeps what it
// received. Texts that come from the maker's script packages are left out: they are not ours.
// The upgrade engine's steps and scripts, the user and base-data scripts, are such texts.
struct RecordedSqlText {
    QString origin;  // which path sent it
    QString sql;     // as the session received it, ":name" parameters included
};

QVector<RecordedSqlText> recordSqlTexts();
