#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace vimo {

// Root of every error the tool raises: a message text, like the original platform's base
// exception class. The system's own error tree (foundation/VimoBaseExceptions.h) derives from it.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override = default;

    const QString &Message() const { return FMessage; }
    void SetMessage(const QString &message);
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The silent abort: ends a command without telling the user anything. The error handler and
// the action guard pass it by.
class EAbort : public Exception {
public:
    EAbort();
    explicit EAbort(QString message);
};

[[noreturn]] void Abort();

// A value outside the range its type allows (the run-time's "Range check error").
class ERangeError : public Exception {
public:
    ERangeError();
};

}  // namespace vimo
