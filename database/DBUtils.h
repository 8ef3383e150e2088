#pragma once

#include "platform/odbc/DbTypes.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <concepts>
#include <functional>

enum class TIterationResult { BrokenIteration, FullyIterated };

// True continues a walk, false stops it.
using TIterateDatasetProcedure = std::function<bool()>;

// A dataset the walks can move through: a query with a current row (TDbQuery, TFilesQuery).
template <typename T>
concept TWalkableDataSet = requires(T &ds) {
    ds.First();
    ds.Next();
    { ds.Eof() } -> std::convertible_to<bool>;
};

template <typename T>
concept TOpenableDataSet = requires(const T &ds) {
    { ds.Active() } -> std::convertible_to<bool>;
    { ds.IsEmpty() } -> std::convertible_to<bool>;
};

// Small routines over datasets and parameter lists. The walks leave the dataset past its last
// row when they finish; an error of the procedure ends the walk on the row where it happened.
// The procedure reads the current row from the dataset it captured.
class TDBUtils {
public:
    TDBUtils() = delete;

    template <TWalkableDataSet TDataSet>
    static void IterateDatasetNoResult(TDataSet &ADataSet, const std::function<void()> &AProc)
    {
        // A copy, so that a procedure which replaces the caller's function object still runs
        // to the end of the walk.
        const std::function<void()> proc = AProc;
        for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next())
            proc();
    }

    template <TWalkableDataSet TDataSet>
    static TIterationResult IterateDataset(TDataSet &ADataSet, const TIterateDatasetProcedure &AProc)
    {
        const TIterateDatasetProcedure proc = AProc;
        for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
            if (!proc())
                return TIterationResult::BrokenIteration;
        }
        return TIterationResult::FullyIterated;
    }

    // Passes the row's index, from 0.
    template <TWalkableDataSet TDataSet>
    static void IterateDatasetIndexed(TDataSet &ADataSet, const std::function<void(int)> &AProc)
    {
        const std::function<void(int)> proc = AProc;
        int index = 0;
        for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next())
            proc(index++);
    }

    // False when no dataset is given.
    template <TOpenableDataSet TDataSet>
    static bool IsClosedOrEmpty(const TDataSet *ADataSet)
    {
        return ADataSet && (!ADataSet->Active() || ADataSet->IsEmpty());
    }

    // Parameter lists; names compare without regard to letter case.

    // True when no parameter of that name exists, else whether its value equals AParamValue.
    static bool AreEqualParamValuesIfExist(const vimo::DbParams &AParams, const QString &AParamName,
                                           const QVariant &AParamValue);
    // Every parameter of ASrcParams must exist in ADestParams.
    static void CheckMissingParamsInCopy(const vimo::DbParams &ASrcParams,
                                         const vimo::DbParams &ADestParams);
    // One parameter per name, a null value of the type at the same index, with the value at
    // that index where AValues has one.
    static vimo::DbParams CreateParams(const QStringList &AParamNames,
                                       const QVector<QMetaType> &AParamTypes,
                                       const QVector<QVariant> &AValues);
    // Every parameter of AParams takes the value at the index of its name in AParamNames.
    static void SetParams(vimo::DbParams &AParams, const QStringList &AParamNames,
                          const QVector<QVariant> &AValues);
    // Every name's parameter takes the type and the value at the name's index.
    static void SetParams(vimo::DbParams &AParams, const QStringList &AParamNames,
                          const QVector<QMetaType> &AParamTypes, const QVector<QVariant> &AValues);
    // A null value or an empty text clears the parameter (null of its type).
    static void SetParamValueIfExists(vimo::DbParams &AParams, const QString &AParamName,
                                      const QVariant &AParamValue);

    static vimo::DbParam *FindParam(vimo::DbParams &AParams, const QString &AName);
    static const vimo::DbParam *FindParam(const vimo::DbParams &AParams, const QString &AName);
};
