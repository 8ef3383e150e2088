/*
 * Checks database names before they go into SQL scripts and builds the errors for names that
 * cannot be used. DatabaseNameFault gives the reason as the end of a Swedish sentence, or an empty
 * string when the name is usable. CheckDatabaseName and RaiseDatabaseNamePlaceFault wrap such a
 * reason in one message that quotes the name and, when given, where it came from.
 * DatabaseSettingWhere and LabWhere build that "where" phrase.
 */
#include "database/DatabaseNameRule.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"

QString DatabaseNameFault(const QString &AName, int AMaxLength)
{
    // Half of a surrogate pair is no character: the driver cannot carry it to the server, and
    // FreeTDS ends the statement there.
    if (!AName.isValidUtf16())
        return QStringLiteral("det innehåller ett halvt tecken (ett ensamt surrogattecken)");
    // The characters are scanned in order, and the first forbidden character or control character
    // found is the one reported.
    for (const QChar c : AName) {
        if (c == QLatin1Char(']') || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return vimo::Format(QStringLiteral("det innehåller tecknet %s"), QString(c));
        // Other_Control is the Unicode control category, so tabs and line breaks are refused too.
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("det innehåller ett styrtecken");
    }
    // Length is checked last and counted in UTF-16 code units. A 51-unit name against a limit of
    // 50 fails here, but only when it has no character fault.
    if (AName.size() > AMaxLength)
        return vimo::Format(QStringLiteral("det är längre än %d tecken"), AMaxLength);
    return QString();
}

namespace {

[[noreturn]] void RaiseDatabaseNameFault(const QString &AName, const QString &AWhere, const QString &AFault)
{
    // The leading space is added only with a non-empty AWhere, so the message reads correctly
    // without one.
    const QString where = AWhere.isEmpty() ? QString() : QLatin1Char(' ') + AWhere;
    RaiseBasError(vimo::Format(QStringLiteral("Databasnamnet \"%s\"%s kan inte användas: %s."), AName, where, AFault));
}

}  // namespace

void CheckDatabaseName(const QString &AName, int AMaxLength, const QString &AWhere)
{
    const QString fault = DatabaseNameFault(AName, AMaxLength);
    // An empty fault text means the name is usable, so nothing is raised.
    if (!fault.isEmpty())
        RaiseDatabaseNameFault(AName, AWhere, fault);
}

[[noreturn]] void RaiseDatabaseNamePlaceFault(const vimo::SqlArgumentError &AError, const QString &AWhere)
{
    const QString &name = AError.value();
    const vimo::SqlArgumentPlace place = AError.place();
    // The driver faults are checked before the place, because they stop the script whatever place
    // the name has. A batch that the driver would rewrite wins over all the other reasons.
    if (AError.driverFault() == vimo::SqlDriverFault::RewritesBatch)
        RaiseDatabaseNameFault(name, AWhere,
                               QStringLiteral("databasdrivrutinen skulle inte skicka satsen där skriptet har det "
                                              "oförändrad, eftersom satsen har en ODBC-escape ({...}) eller en "
                                              "parametermarkör (?) som drivrutinen läser"));
    if (AError.readByDriver())
        RaiseDatabaseNameFault(name, AWhere,
                               QStringLiteral("databasdrivrutinen skulle inte skicka skriptet oförändrat med det där skriptet "
                                              "har det (tecknen {, }, ?, ', \", [, -- och /* där drivrutinen läser kod, "
                                              "eller ett tecken som drivrutinen inte kan föra över)"));
    // A bare name in code and a name in a block comment each get their own rule text; any other
    // place gets the generic reason below.
    if (place == vimo::SqlArgumentPlace::Code)
        RaiseDatabaseNameFault(name, AWhere,
                               QStringLiteral("skriptet har det utan hakparenteser, där bara ett enkelt namn kan stå "
                                              "(en bokstav eller _ först, sedan bokstäver, siffror, _, @, $ eller #, "
                                              "inget reserverat ord, högst 128 tecken)"));
    if (place == vimo::SqlArgumentPlace::BlockComment)
        RaiseDatabaseNameFault(name, AWhere,
                               QStringLiteral("skriptet har det i en kommentar /* */, där det inte får vara tomt, "
                                              "innehålla /* eller */ eller börja eller sluta med / eller *"));
    RaiseDatabaseNameFault(name, AWhere, QStringLiteral("skriptet har det där det inte kan stå"));
}

QString DatabaseSettingWhere(const QString &AKey)
{
    // The key is shown together with its section and file, so the message tells the user which
    // setting to change.
    return vimo::Format(QStringLiteral("i inställningen %s (avsnittet Database i DuxSettings.ini)"), AKey);
}

QString LabWhere(const QString &ALabName)
{
    return vimo::Format(QStringLiteral("för labbet \"%s\""), ALabName);
}
