#pragma once

#include <QString>

#include <memory>

// The sender and receiver addresses and system numbers that a client puts into its packages.
class IAddressPair {
public:
    virtual ~IAddressPair() = default;

    // The address as a whole number; raises when its text is not one.
    virtual int AddrFromNo() const = 0;
    virtual QString AddrFrom() const = 0;
    virtual int AddrToNo() const = 0;
    virtual QString AddrTo() const = 0;
    virtual quint8 SystemFrom() const = 0;
    virtual quint8 SystemTo() const = 0;
};

using IAddressPairPtr = std::shared_ptr<IAddressPair>;

class TAddressPair : public IAddressPair {
public:
    TAddressPair(int AAddrFrom, int AAddrTo, quint8 ASystemFrom, quint8 ASystemTo);
    TAddressPair(const QString &AAddrFrom, const QString &AAddrTo, quint8 ASystemFrom, quint8 ASystemTo);

    // Sender 0, receiver AAddrTo, system numbers 0.
    static IAddressPairPtr CreateFromZero2No(int AAddrTo);
    // Sender AAddrFrom, receiver 0, system numbers 0.
    static IAddressPairPtr CreateFromNo2Zero(int AAddrFrom);

    int AddrFromNo() const override;
    QString AddrFrom() const override { return FAddrFrom; }
    int AddrToNo() const override;
    QString AddrTo() const override { return FAddrTo; }
    quint8 SystemFrom() const override { return FSystemFrom; }
    quint8 SystemTo() const override { return FSystemTo; }

private:
    QString FAddrFrom;
    QString FAddrTo;
    quint8 FSystemFrom;
    quint8 FSystemTo;
};
