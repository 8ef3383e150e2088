#pragma once

#include "platform/core/Exception.h"

#include <QString>

#include <functional>

// The message of the error an action raises, or "no error": lets a table of cases compare the
// exact texts users see.
inline QString errorMessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const vimo::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}
