/*
 * Declares the tool's exception classes, all derived through EVimoBasException from
 * vimo::Exception, and the no-return helpers that build and throw them.
 */
#pragma once

#include "platform/core/Exception.h"

#include <QString>

// The tool's own error classes and the raise procedures that build the common cases, so that
// calling code never assembles an error by hand. How each is shown is the error handler's call.

class EVimoBasException : public vimo::Exception {
public:
    using vimo::Exception::Exception;
};

// A message with a numeric status code, which is 0 when none is given.
class EVimoStatusException : public EVimoBasException {
public:
    explicit EVimoStatusException(const QString &AMsg);
    EVimoStatusException(int ACode, const QString &AMsg);
    int Code() const { return FCode; }

private:
    int FCode = 0;
};

// A message meant for the user, with a title, an instruction and an explanation beside the message
// text, and IsErr telling an error apart from plain information.
class EVimoInfo : public EVimoBasException {
public:
    EVimoInfo(const QString &ATitle, const QString &AInstr, const QString &AMsg,
              const QString &AExpl, bool AIsErr);

    // The constructor does not set the error code; it starts at 0 and is changed afterwards with
    // SetErrorCode.
    int ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int value) { FErrorCode = value; }
    const QString &Expl() const { return FExpl; }
    const QString &Instr() const { return FInstr; }
    bool IsErr() const { return FIsErr; }
    const QString &Title() const { return FTitle; }

private:
    int FErrorCode = 0;
    QString FExpl;
    QString FInstr;
    bool FIsErr = false;
    QString FTitle;
};

// Carries the same fields as EVimoInfo; RaiseFatalError fills them.
class EVimoFatalError : public EVimoInfo {
public:
    using EVimoInfo::EVimoInfo;
};

class EVimoInternalError : public EVimoBasException {
public:
    EVimoInternalError(const QString &AMessage, const QString &AUnit, const QString &AProcName);
    static EVimoInternalError CreateForClass(const QString &AMsg, const QString &AClass);

private:
    // Private: the message must already be formatted, as CreateForClass does before calling it.
    explicit EVimoInternalError(const QString &AMessage);
};

// Each of these throws and never returns, so code after a call to one of them is not reached.
[[noreturn]] void RaiseFatalError(const QString &AMsg, const QString &AExpl);
[[noreturn]] void RaiseBasError(const QString &AMsg);
[[noreturn]] void RaiseInternalClassError(const QString &AMsg, const QString &AClass);
[[noreturn]] void RaiseInfo(const QString &AMsg);
[[noreturn]] void RaiseInfoInstr(const QString &AInstr, const QString &AMsg);
[[noreturn]] void RaiseErrorInfo(const QString &AInstr, const QString &AMsg, const QString &AExpl);
