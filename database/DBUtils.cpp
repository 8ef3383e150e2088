/*
 * Implements TDBUtils' parameter-list and dataset helpers and the filter holder TDSFilterer. Every
 * lookup of a name in a parameter list goes through FindParam, which compares names without regard
 * to case and returns the first match. Values that reach parameters pass through Typed or
 * GetArgValue, so each one ends up with a definite type. The filter helpers save a dataset's
 * filter text and switch, change them and put them back afterwards. They do this through a
 * TDSFilterer's lifetime, a scope guard, or explicit restoring in ExecProcOnRemovedFilter. Errors
 * use the fixed message texts below, formatted with the offending name or number.
 */
#include "database/DBUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoUtilObj.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Format.h"
#include "platform/dataset/ClientDataSet.h"

#include <QScopeGuard>

namespace {

const char *const SParamNotSet = "Parameter ej satt: %s";
const char *const SCheckParamsClass = "TDBUtils.CheckParams";
const char *const SParamErrorInstr = "Fel i databasparameter";
const char *const SParamNameMissing = "Hittar inte parameternamn %s";
const char *const SWrongArgType = "Felaktig datatyp i parameter (%d)";
const char *const SArgMissing = "Parameter %d saknas";

// Both SetParams overloads raise this when a name has no counterpart; the message names that
// parameter.
[[noreturn]] void RaiseParamNameMissing(const QString &AName)
{
    RaiseInfoInstr(QString::fromUtf8(SParamErrorInstr),
                   vimo::Format(QString::fromUtf8(SParamNameMissing), AName));
}

// A null value becomes a null of AType. A value already of AType, or any value when AType is
// invalid, is returned as it is. When conversion fails, the unconverted original is returned
// rather than the converted copy.
QVariant Typed(const QMetaType &AType, const QVariant &AValue)
{
    if (AValue.isNull())
        return QVariant(AType);
    QVariant value = AValue;
    if (AType.isValid() && value.metaType() != AType && !value.convert(AType))
        return AValue;
    return value;
}

// Gives the position of the first name equal to AName without regard to case, or -1 when there is
// none.
int IndexOfText(const QStringList &ANames, const QString &AName)
{
    for (int i = 0; i < ANames.size(); ++i)
        if (ANames.at(i).compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

// With duplicate names, the first parameter of that name is the one found; the const overload
// below behaves the same.
vimo::DbParam *TDBUtils::FindParam(vimo::DbParams &AParams, const QString &AName)
{
    for (vimo::DbParam &param : AParams)
        if (param.name.compare(AName, Qt::CaseInsensitive) == 0)
            return &param;
    return nullptr;
}

const vimo::DbParam *TDBUtils::FindParam(const vimo::DbParams &AParams, const QString &AName)
{
    for (const vimo::DbParam &param : AParams)
        if (param.name.compare(AName, Qt::CaseInsensitive) == 0)
            return &param;
    return nullptr;
}

bool TDBUtils::AreEqualParamValuesIfExist(const vimo::DbParams &AParams, const QString &AParamName,
                                          const QVariant &AParamValue)
{
    const vimo::DbParam *param = FindParam(AParams, AParamName);
    // A parameter that does not exist counts as equal, so callers can use this as a check that
    // passes when the parameter is absent.
    return !param || param->value == AParamValue;
}

void TDBUtils::CheckMissingParamsInCopy(const vimo::DbParams &ASrcParams,
                                        const vimo::DbParams &ADestParams)
{
    // Stops at the first source parameter missing from the destination and raises an internal
    // error that names it.
    for (const vimo::DbParam &param : ASrcParams)
        if (!FindParam(ADestParams, param.name))
            RaiseInternalClassError(vimo::Format(QString::fromUtf8(SParamNotSet), param.name),
                                    QString::fromUtf8(SCheckParamsClass));
}

vimo::DbParams TDBUtils::CreateParams(const QStringList &AParamNames,
                                      const QVector<QMetaType> &AParamTypes,
                                      const QVector<QVariant> &AValues)
{
    vimo::DbParams params;
    // The names decide the count; extra types or values are ignored. Example: names {A, B}, types
    // {Int}, values {} give A as a null Int and B as an untyped null.
    for (int i = 0; i < AParamNames.size(); ++i) {
        const QMetaType type = i < AParamTypes.size() ? AParamTypes.at(i) : QMetaType();
        const QVariant value = i < AValues.size() ? AValues.at(i) : QVariant();
        params.append(vimo::DbParam(AParamNames.at(i), Typed(type, value)));
    }
    return params;
}

// A parameter without a name in the list is refused rather than given some other value.
void TDBUtils::SetParams(vimo::DbParams &AParams, const QStringList &AParamNames,
                         const QVector<QVariant> &AValues)
{
    for (vimo::DbParam &param : AParams) {
        const int index = IndexOfText(AParamNames, param.name);
        // A name that is listed but has no value at its index is refused the same way. Parameters
        // handled before the failing one keep the values already given to them.
        if (index < 0 || index >= AValues.size())
            RaiseParamNameMissing(param.name);
        // GetArgValue normalises the type, so a Short argument arrives as a LongLong.
        param.value = GetArgValue(AValues, index);
        param.device = nullptr;
    }
}

void TDBUtils::SetParams(vimo::DbParams &AParams, const QStringList &AParamNames,
                         const QVector<QMetaType> &AParamTypes, const QVector<QVariant> &AValues)
{
    // Walks the names rather than the parameters, so parameters that are not named are left
    // untouched.
    for (int i = 0; i < AParamNames.size(); ++i) {
        vimo::DbParam *param = FindParam(AParams, AParamNames.at(i));
        if (!param)
            RaiseParamNameMissing(AParamNames.at(i));
        // Without a type at this index Typed keeps the value's own type, and without a value the
        // parameter becomes an untyped null.
        const QMetaType type = i < AParamTypes.size() ? AParamTypes.at(i) : QMetaType();
        param->value = Typed(type, i < AValues.size() ? AValues.at(i) : QVariant());
        param->device = nullptr;
    }
}

void TDBUtils::SetParamValueIfExists(vimo::DbParams &AParams, const QString &AParamName,
                                     const QVariant &AParamValue)
{
    vimo::DbParam *param = FindParam(AParams, AParamName);
    if (!param)
        return;
    param->device = nullptr;
    // Example: a parameter holding Int 5 given "" becomes a null Int, keeping its type while
    // losing its value.
    const bool empty = AParamValue.isNull()
                       || (AParamValue.metaType().id() == QMetaType::QString
                           && AParamValue.toString().isEmpty());
    param->value = empty ? QVariant(param->value.metaType()) : AParamValue;
}

TDSFilterer::TDSFilterer(vimo::MemDataSet &ADS, const QString &AFilter, bool AKeepNewFilter)
    : FDS(&ADS), FFilterStr(ADS.filter()), FFiltered(ADS.filtered()), FKeepNewFilter(AKeepNewFilter)
{
    ADS.setFilter(AFilter);
    ADS.setFiltered(!AFilter.isEmpty());
}

// The old filter was in place before, so it reads again; a destructor must not raise in any case.
TDSFilterer::~TDSFilterer()
{
    // With AKeepNewFilter the new filter stays on the dataset after this object is gone.
    if (FKeepNewFilter)
        return;
    try {
        FDS->setFilter(FFilterStr);
        FDS->setFiltered(FFiltered);
    } catch (const vimo::Exception &) {
    }
}

std::shared_ptr<TDSFilterer> TDSFilterer::ClearCreate(vimo::MemDataSet &ADS)
{
    // An empty filter text makes the constructor switch filtering off.
    return std::make_shared<TDSFilterer>(ADS, QString(), false);
}

void TDBUtils::CancelDSLista(const TDataSetList &ADataSets)
{
    for (vimo::MemDataSet *ds : ADataSets)
        if (ds && ds->inEditMode())
            ds->cancel();
}

void TDBUtils::PostDSLista(const TDataSetList &ADataSets)
{
    for (vimo::MemDataSet *ds : ADataSets)
        if (ds)
            CheckPost(*ds);
}

void TDBUtils::CloseDSLista(const TDataSetList &ADatasetArray)
{
    OpenOrCloseTableList(ADatasetArray, false);
}

void TDBUtils::OpenOrCloseTableList(const TDataSetList &ATblList, bool ADoOpen)
{
    for (vimo::MemDataSet *ds : ATblList) {
        // A null entry falls through both branches and is skipped.
        if (ds && ADoOpen)
            ds->open();
        else if (ds)
            ds->close();
    }
}

void TDBUtils::CheckPost(vimo::MemDataSet &ADS)
{
    // A closed dataset is never posted, even when it reports an edit state.
    if (ADS.active() && ADS.inEditMode())
        ADS.post();
}

void TDBUtils::CopyRec(const vimo::MemDataSet &AOrig, vimo::MemDataSet &ADest,
                       const QStringList &AExclFields)
{
    for (int field = 0; field < AOrig.fieldCount(); ++field) {
        const QString name = AOrig.fieldName(field);
        const int destField = ADest.fieldIndex(name);
        // Fields the destination lacks, and fields in the exclusion list, are skipped.
        if (destField < 0 || IndexOfStrInArray(AExclFields, name, false) >= 0)
            continue;
        const QVariant value = AOrig.value(field);
        // Equal values are not assigned, so a row that already matches is not marked as modified.
        if (ADest.value(destField) != value)
            ADest.setValue(destField, value);
    }
}

void TDBUtils::CopyFieldsInList(const vimo::MemDataSet &ASrc, vimo::MemDataSet &ADest,
                                const QStringList &AIncludeFlds)
{
    for (const QString &name : AIncludeFlds) {
        const int srcField = ASrc.fieldIndex(name);
        const int destField = ADest.fieldIndex(name);
        if (srcField < 0 || destField < 0)
            continue;
        // The decision rests on the displayed text, not the value, so a source value whose text is
        // empty clears the destination field.
        if (ASrc.text(srcField).isEmpty())
            ADest.clear(destField);
        else
            ADest.setValue(destField, ASrc.value(srcField));
    }
}

void TDBUtils::SetFieldValue(const vimo::DataSetField &AField, const QVariant &AValue)
{
    // An equal value returns before edit(), leaving the dataset's state untouched.
    if (AField.value() == AValue)
        return;
    AField.dataSet().edit();
    AField.setValue(AValue);
}

void TDBUtils::SetFieldValue(const vimo::DataSetField &AField, const vimo::DataSetField &ASourceField)
{
    SetFieldValue(AField, ASourceField.value());
}

void TDBUtils::SetTextFieldValue(const vimo::DataSetField &AFld, const QString &AText)
{
    // Only the check trims; non-blank text is stored with its surrounding spaces.
    if (AText.trimmed().isEmpty())
        AFld.clear();
    else
        AFld.setValue(AText);
}

void TDBUtils::SetFilter(vimo::MemDataSet &ADS, const QString &AFilterStr)
{
    ADS.setFilter(AFilterStr);
    ADS.setFiltered(!AFilterStr.isEmpty());
}

void TDBUtils::RemoveFilter(vimo::MemDataSet &ADS)
{
    ADS.setFilter(QString());
    ADS.setFiltered(false);
}

bool TDBUtils::HasFilteredValue(vimo::MemDataSet &ADS, const QString &AFilter, bool AKeepNewFilter)
{
    // The emptiness test runs under the new filter; the return value is taken before the
    // filterer's destructor restores the old filter.
    const TDSFilterer filterer(ADS, AFilter, AKeepNewFilter);
    return !ADS.isEmpty();
}

bool TDBUtils::IsDSEmptyUnfiltered(vimo::MemDataSet &ADataSet)
{
    const bool filtered = ADataSet.filtered();
    ADataSet.setFiltered(false);
    // The guard puts the switch back after isEmpty, also when isEmpty raises.
    const auto restore = qScopeGuard([&] { ADataSet.setFiltered(filtered); });
    return ADataSet.isEmpty();
}

void TDBUtils::ExecProcOnChangedFilter(vimo::MemDataSet &ADataSet, const QString &AFilter,
                                       const std::function<void()> &AProc)
{
    const TDSFilterer filterer(ADataSet, AFilter, false);
    // Forces filtering on even for an empty AFilter, which the constructor would have switched
    // off. The filterer's destructor restores the previous filter when AProc returns or raises.
    ADataSet.setFiltered(true);
    AProc();
}

namespace {

// Puts back what ExecProcOnRemovedFilter changed, as far as it still exists after the procedure:
// the filter switch always (a closed dataset keeps it for when it opens again), the row only
// when the dataset is open and still has it. The controls come back in any case.
void RestoreRemovedFilter(vimo::MemDataSet &ADataSet, bool AFiltered,
                          const std::optional<vimo::MemDataSet::Bookmark> &ARow)
{
    // Declared first so that it runs last, re-enabling controls even when setFiltered or
    // gotoBookmark raises.
    const auto enable = qScopeGuard([&] { ADataSet.enableControls(); });
    ADataSet.setFiltered(AFiltered);
    // Without a bookmark, or when the row has gone, only the filter switch is restored.
    if (ARow && ADataSet.bookmarkValid(*ARow))
        ADataSet.gotoBookmark(*ARow);
}

}  // namespace

// Restoring happens outside any destructor: after an error of the procedure that error is the
// one the caller sees, and a failing restore must not end the program while it unwinds.
void TDBUtils::ExecProcOnRemovedFilter(vimo::MemDataSet &ADataSet, const std::function<void()> &AProc)
{
    // The row and the switch are read before anything changes, so the restore returns to the state
    // the caller had.
    const std::optional<vimo::MemDataSet::Bookmark> current = ADataSet.bookmark();
    const bool filtered = ADataSet.filtered();
    ADataSet.disableControls();
    try {
        ADataSet.setFiltered(false);
        AProc();
    } catch (...) {
        // A failing restore is swallowed here so that the procedure's own error is the one
        // rethrown.
        try {
            RestoreRemovedFilter(ADataSet, filtered, current);
        } catch (...) {
        }
        throw;
    }
    // On success a restore error is not swallowed and reaches the caller.
    RestoreRemovedFilter(ADataSet, filtered, current);
}

std::unique_ptr<vimo::MemDataSet> TDBUtils::CreateCDSFromResource(const QString &AResName)
{
    vimo::ClientDataSet data =
        vimo::ClientDataSet::loadFromBytes(TVimoUtilObj::LoadBytesFromResource(AResName));
    // The loaded client dataset is a local, so its dataset is moved out into the returned object.
    return std::make_unique<vimo::MemDataSet>(std::move(data.dataSet()));
}

QVariant TDBUtils::GetArgValue(const QVariantList &AArg, int ANr)
{
    // A negative or too-large index raises an error that names the index.
    if (ANr < 0 || ANr >= AArg.size())
        RaiseBasError(vimo::Format(QString::fromUtf8(SArgMissing), ANr));
    const QVariant &arg = AArg.at(ANr);
    switch (arg.metaType().id()) {
    // These kinds are returned unchanged.
    case QMetaType::UnknownType:  // a null argument
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::QString: case QMetaType::QDate:
    case QMetaType::QTime: case QMetaType::QDateTime:
        return arg;
    // Smaller integer kinds are widened, so Short 7 becomes LongLong 7.
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        return QVariant(arg.toLongLong());
    case QMetaType::Float:
        return QVariant(arg.toDouble());
    // A QChar becomes a one-character string; single 8-bit characters and byte arrays are
    // converted to text by ansiToUnicode.
    case QMetaType::QChar:
        return QVariant(QString(arg.toChar()));
    case QMetaType::Char:
        return QVariant(vimo::ansiToUnicode(QByteArray(1, arg.value<char>())));
    case QMetaType::QByteArray:
        return QVariant(vimo::ansiToUnicode(arg.toByteArray()));
    default:
        // RaiseBasError does not return, so the switch needs no return after it.
        RaiseBasError(vimo::Format(QString::fromUtf8(SWrongArgType), arg.metaType().id()));
    }
}
