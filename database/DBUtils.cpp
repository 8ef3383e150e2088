#include "database/DBUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"

namespace {

const char *const SParamNotSet = "Parameter ej satt: %s";
const char *const SCheckParamsClass = "TDBUtils.CheckParams";
const char *const SParamErrorInstr = "Fel i databasparameter";
const char *const SParamNameMissing = "Hittar inte parameternamn %s";

[[noreturn]] void RaiseParamNameMissing(const QString &AName)
{
    RaiseInfoInstr(QString::fromUtf8(SParamErrorInstr),
                   vimo::Format(QString::fromUtf8(SParamNameMissing), AName));
}

QVariant Typed(const QMetaType &AType, const QVariant &AValue)
{
    if (AValue.isNull())
        return QVariant(AType);
    QVariant value = AValue;
    if (AType.isValid() && value.metaType() != AType && !value.convert(AType))
        return AValue;
    return value;
}

int IndexOfText(const QStringList &ANames, const QString &AName)
{
    for (int i = 0; i < ANames.size(); ++i)
        if (ANames.at(i).compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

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
    return !param || param->value == AParamValue;
}

void TDBUtils::CheckMissingParamsInCopy(const vimo::DbParams &ASrcParams,
                                        const vimo::DbParams &ADestParams)
{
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
        if (index < 0 || index >= AValues.size())
            RaiseParamNameMissing(param.name);
        param.value = AValues.at(index);
        param.device = nullptr;
    }
}

void TDBUtils::SetParams(vimo::DbParams &AParams, const QStringList &AParamNames,
                         const QVector<QMetaType> &AParamTypes, const QVector<QVariant> &AValues)
{
    for (int i = 0; i < AParamNames.size(); ++i) {
        vimo::DbParam *param = FindParam(AParams, AParamNames.at(i));
        if (!param)
            RaiseParamNameMissing(AParamNames.at(i));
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
    const bool empty = AParamValue.isNull()
                       || (AParamValue.metaType().id() == QMetaType::QString
                           && AParamValue.toString().isEmpty());
    param->value = empty ? QVariant(param->value.metaType()) : AParamValue;
}
