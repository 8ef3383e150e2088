#pragma once

#include "foundation/VimoBaseExceptions.h"
#include "messaging/VimoJsonMapper.h"
#include "messaging/VimoPkgTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Package data: the fields of one kind of message. The package name of a data class comes from
// its class name (TVimoPkgDataKwd103 gives KWD103), so a new kind of package needs no table.
// The class operations are static members; each class also answers them for an object of
// unknown class through the virtual Data... members.

// The package name in a class name, upper-cased; empty when the name has no kind letters and
// number after the prefix.
QString PkgDataNameOfClass(const QString &AClassName);
// The description of a data class that has no text of its own.
QString PkgDataDescrOfClass(const QString &AClassName);

class TVimoPkgDataBase {
public:
    virtual ~TVimoPkgDataBase() = default;

    static QString ClassName() { return QStringLiteral("TVimoPkgDataBase"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr() { return PkgDataDescrOfClass(ClassName()); }

    virtual QString DataClassName() const { return ClassName(); }
    virtual QString DataPkgName() const { return PkgDataNameOfClass(DataClassName()); }
    virtual QString DataPkgDescr() const { return GetPkgDataDescr(); }

    // The fields in declaration order, for the JSON mapping.
    virtual void WriteFields(TVimoJsonWriter &AWriter) const {}
    virtual void ReadFields(TVimoJsonReader &AReader) {}
};

class TVimoPkgDataReqBase : public TVimoPkgDataBase {
public:
    static QString ClassName() { return QStringLiteral("TVimoPkgDataReqBase"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr() { return PkgDataDescrOfClass(ClassName()); }

    QString DataClassName() const override { return ClassName(); }
    QString DataPkgDescr() const override { return GetPkgDataDescr(); }
};

class TVimoPkgDataRespBase : public TVimoPkgDataBase {
public:
    static QString ClassName() { return QStringLiteral("TVimoPkgDataRespBase"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr() { return PkgDataDescrOfClass(ClassName()); }

    // The status text of a response's code; empty for a code without one.
    static QString GetStatusMsg(int AStatusCode);
    static EVimoStatusException CreateStatusException(int AStatusCode);
    [[noreturn]] static void RaiseStatusException(int AStatusCode);

    QString DataClassName() const override { return ClassName(); }
    QString DataPkgDescr() const override { return GetPkgDataDescr(); }
};

// Ping request.
class TVimoPkgDataAdm101 : public TVimoPkgDataReqBase {
public:
    static QString ClassName() { return QStringLiteral("TVimoPkgDataAdm101"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr();

    QString DataClassName() const override { return ClassName(); }
    QString DataPkgDescr() const override { return GetPkgDataDescr(); }
    void WriteFields(TVimoJsonWriter &AWriter) const override;
    void ReadFields(TVimoJsonReader &AReader) override;

    bool PingDb = false;
};

// Ping response.
class TVimoPkgDataAdm201 : public TVimoPkgDataRespBase {
public:
    static QString ClassName() { return QStringLiteral("TVimoPkgDataAdm201"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr();
    static QString GetStatusMsg(int AStatusCode) { return TVimoPkgDataRespBase::GetStatusMsg(AStatusCode); }

    QString DataClassName() const override { return ClassName(); }
    QString DataPkgDescr() const override { return GetPkgDataDescr(); }
    void WriteFields(TVimoJsonWriter &AWriter) const override;
    void ReadFields(TVimoJsonReader &AReader) override;

    bool PingDb = false;
    TDateTime PingTime;
};

// One component of a downloaded version.
struct TWebDlKomp {
    QString Beskrivning;
    QString Version;
    quint32 Storlek = 0;
    TDateTimeHighRes Start;
    TDateTimeHighRes Slut;
    bool Lyckades = false;
    qint32 FileNumber = 0;

    void WriteFields(TVimoJsonWriter &AWriter) const;
    void ReadFields(TVimoJsonReader &AReader);
};

// Report of a version download's outcome.
class TVimoPkgDataKwd103 : public TVimoPkgDataReqBase {
public:
    static QString ClassName() { return QStringLiteral("TVimoPkgDataKwd103"); }
    static QString GetPkgDataName() { return PkgDataNameOfClass(ClassName()); }
    static QString GetPkgDataDescr();

    QString DataClassName() const override { return ClassName(); }
    QString DataPkgDescr() const override { return GetPkgDataDescr(); }
    void WriteFields(TVimoJsonWriter &AWriter) const override;
    void ReadFields(TVimoJsonReader &AReader) override;

    QByteArray SessionUnr;
    std::vector<TWebDlKomp> WebDlKomp;
};
