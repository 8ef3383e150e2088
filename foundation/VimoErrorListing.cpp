#include "foundation/VimoErrorListing.h"

#include "foundation/MsSqlErrorUtils.h"

void TVimoErrorListing::AddError(const QString &AErrorCaption, const QString &AErrorMessage)
{
    // A heading is written only when the step changes, so repeated errors of one step sit
    // together under it.
    if (!AErrorCaption.isEmpty() && AErrorCaption != FErrorCaption) {
        FErrorCaption = AErrorCaption;
        FErrorList << QStringLiteral("Fel i ") + AErrorCaption;
    }
    AddMessage(AErrorMessage);
}

void TVimoErrorListing::AddMessage(const QString &AErrorMessage)
{
    TMsSqlErrorUtil util(AErrorMessage);
    FErrorList << QStringLiteral("  ") + util.GetDisplayText();
}

void TVimoErrorListing::Clear()
{
    FErrorList.clear();
    FErrorCaption.clear();
}

QString TVimoErrorListing::GetErrorMessage()
{
    QString result;
    for (const QString &line : FErrorList)
        result += line + QStringLiteral("\r\n");
    return result;
}
