/*
 * Defines the shared missing-settings error text and the helper that throws it as an exception.
 */
#include "database/InterfacedDM.h"

#include "platform/core/Exception.h"

const QString TdmInterfacedBase::SStartWithSettings =
    QStringLiteral("Starta datamodulen med inställningsparameter!");

void TdmInterfacedBase::RaiseStartWithoutSettings()
{
    throw vimo::Exception(SStartWithSettings);
}
