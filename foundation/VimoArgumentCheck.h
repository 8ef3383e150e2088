#pragma once

#include <QString>

// Every service checks the services its constructor receives, so that a wiring mistake shows
// at start-up with the argument's name rather than as a crash on first use.
[[noreturn]] void RaiseArgumentNil(const QString &AName);

template <typename TPointer>
void CheckArgumentNotNil(const TPointer &AValue, const QString &AName)
{
    if (!AValue)
        RaiseArgumentNil(AName);
}
