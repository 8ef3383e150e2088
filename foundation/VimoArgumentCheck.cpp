/*
 * Throws the vimo::Exception naming a nil argument, for CheckArgumentNotNil.
 */
#include "foundation/VimoArgumentCheck.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

void RaiseArgumentNil(const QString &AName)
{
    throw vimo::Exception(vimo::Format(QStringLiteral("Specified argument cannot be nil: %s"), AName));
}
