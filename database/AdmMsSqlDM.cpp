/*
 * Publishes an integer message with no sender through the process-wide default message manager:
 * SConnectedMessage (2) on connect and SDisconnectedMessage (3) on disconnect.
 */
#include "database/AdmMsSqlDM.h"

#include "platform/messages/MessageManager.h"

void TAdminMsSqlDM::NotifyConnected()
{
    vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, SConnectedMessage);
}

void TAdminMsSqlDM::NotifyDisconnected()
{
    vimo::MessageManager::defaultManager().publish<vimo::IntegerMessage>(nullptr, SDisconnectedMessage);
}
