/*
 * Keeps a sender and a receiver address as text, together with two system numbers. The integer
 * constructor turns numbers into decimal text and delegates to the text constructor. The numeric
 * getters parse the text again on every call and raise when it is not an integer.
 */
#include "messaging/AddressPair.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

namespace {

// Empty text, or text such as "12a", fails the conversion and raises with the text quoted in the
// message.
int AsNumber(const QString &AText)
{
    bool ok = false;
    const int value = AText.toInt(&ok);
    if (!ok)
        throw vimo::Exception(vimo::Format(QStringLiteral("'%s' is not a valid integer value"), AText));
    return value;
}

}  // namespace

// For example, 42 and 7 are stored as "42" and "7".
TAddressPair::TAddressPair(int AAddrFrom, int AAddrTo, quint8 ASystemFrom, quint8 ASystemTo)
    : TAddressPair(QString::number(AAddrFrom), QString::number(AAddrTo), ASystemFrom, ASystemTo)
{
}

TAddressPair::TAddressPair(const QString &AAddrFrom, const QString &AAddrTo, quint8 ASystemFrom,
                           quint8 ASystemTo)
    : FAddrFrom(AAddrFrom), FAddrTo(AAddrTo), FSystemFrom(ASystemFrom), FSystemTo(ASystemTo)
{
}

IAddressPairPtr TAddressPair::CreateFromZero2No(int AAddrTo)
{
    return std::make_shared<TAddressPair>(0, AAddrTo, 0, 0);
}

IAddressPairPtr TAddressPair::CreateFromNo2Zero(int AAddrFrom)
{
    return std::make_shared<TAddressPair>(AAddrFrom, 0, 0, 0);
}

// Parsed on every call rather than cached, so a pair built from text such as "A1" raises here each
// time.
int TAddressPair::AddrFromNo() const { return AsNumber(FAddrFrom); }

int TAddressPair::AddrToNo() const { return AsNumber(FAddrTo); }
