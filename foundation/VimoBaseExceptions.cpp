/*
 * Builds the tool's exceptions and the raise helpers from fixed titles and message patterns, so
 * every caller gets the same wording for the same case.
 */
#include "foundation/VimoBaseExceptions.h"

#include "platform/core/Format.h"

namespace {
const char *const SFatalTitle = "Fatalt fel";
const char *const SFatalInstr = "Programmet avslutas";
const char *const SInfoTitle = "Information";
const char *const SErrorTitle = "Fel";
// Filled in the order unit, procedure, message, with a carriage return between the location and
// the message.
const char *const SInternalProc = "Internt fel i procedur %s.%s:\r%s";
const char *const SInternalClass = "Internt fel i klassen %s:\r%s";
}  // namespace

// A status given without a code gets 0.
EVimoStatusException::EVimoStatusException(const QString &AMsg) : EVimoStatusException(0, AMsg) {}

EVimoStatusException::EVimoStatusException(int ACode, const QString &AMsg)
    : EVimoBasException(AMsg), FCode(ACode)
{
}

EVimoInfo::EVimoInfo(const QString &ATitle, const QString &AInstr, const QString &AMsg,
                     const QString &AExpl, bool AIsErr)
    : EVimoBasException(AMsg), FExpl(AExpl), FInstr(AInstr), FIsErr(AIsErr), FTitle(ATitle)
{
}

EVimoInternalError::EVimoInternalError(const QString &AMessage) : EVimoBasException(AMessage) {}

// The public form, which prefixes the message with unit.procedure through SInternalProc.
EVimoInternalError::EVimoInternalError(const QString &AMessage, const QString &AUnit,
                                       const QString &AProcName)
    : EVimoBasException(vimo::Format(QString::fromUtf8(SInternalProc), AUnit, AProcName, AMessage))
{
}

// Uses the private message-only constructor, so no internal error is made without naming either
// the class or the procedure.
EVimoInternalError EVimoInternalError::CreateForClass(const QString &AMsg, const QString &AClass)
{
    return EVimoInternalError(vimo::Format(QString::fromUtf8(SInternalClass), AClass, AMsg));
}

// Fatal errors carry the fixed fatal title and instruction, and IsErr is false for them.
void RaiseFatalError(const QString &AMsg, const QString &AExpl)
{
    throw EVimoFatalError(QString::fromUtf8(SFatalTitle), QString::fromUtf8(SFatalInstr), AMsg,
                          AExpl, false);
}

void RaiseBasError(const QString &AMsg) { throw EVimoBasException(AMsg); }

void RaiseInternalClassError(const QString &AMsg, const QString &AClass)
{
    throw EVimoInternalError::CreateForClass(AMsg, AClass);
}

// Information with neither instruction nor explanation. RaiseInfoInstr adds the instruction, and
// RaiseErrorInfo uses the error title with IsErr true.
void RaiseInfo(const QString &AMsg)
{
    throw EVimoInfo(QString::fromUtf8(SInfoTitle), QString(), AMsg, QString(), false);
}

void RaiseInfoInstr(const QString &AInstr, const QString &AMsg)
{
    throw EVimoInfo(QString::fromUtf8(SInfoTitle), AInstr, AMsg, QString(), false);
}

void RaiseErrorInfo(const QString &AInstr, const QString &AMsg, const QString &AExpl)
{
    throw EVimoInfo(QString::fromUtf8(SErrorTitle), AInstr, AMsg, AExpl, true);
}
