#pragma once

#include <QString>

// Base of the service modules that the container hands out as shared interfaces
// (std::shared_ptr is the reference count; the module dies with its last reference).
// Deliberately not a QObject: a module may be used and released on a pool thread, and a
// QObject would tie it to the thread that created it.
class TdmInterfacedBase {
public:
    virtual ~TdmInterfacedBase() = default;
    TdmInterfacedBase(const TdmInterfacedBase &) = delete;
    TdmInterfacedBase &operator=(const TdmInterfacedBase &) = delete;

    // Text of the error a module raises when it is made without the settings it needs.
    static const QString SStartWithSettings;
    [[noreturn]] static void RaiseStartWithoutSettings();

protected:
    TdmInterfacedBase() = default;
};
