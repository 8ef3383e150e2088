/*
 * Exception keeps its message twice, as text and as UTF-8 bytes, and SetMessage renews both so
 * what() answers the same text as Message().
 */
#include "platform/core/Exception.h"

#include <utility>

namespace vimo {

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void Exception::SetMessage(const QString &message)
{
    FMessage = message;
    FUtf8 = message.toUtf8();
}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}

EAbort::EAbort(QString message) : Exception(std::move(message)) {}

void Abort() { throw EAbort(); }

ERangeError::ERangeError() : Exception(QStringLiteral("Range check error")) {}

}  // namespace vimo
