#pragma once

#include "platform/dataset/MemDataSet.h"
#include "platform/odbc/DbTypes.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <concepts>
#include <functional>
#include <memory>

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

// Holds a dataset's filter for as long as it lives. No operations: its lifetime is the point.
class IDSFilterer {
public:
    virtual ~IDSFilterer() = default;
};

// Remembers a dataset's filter text and switch, puts a new filter in place and, unless told to
// keep the new one, puts the old filter back when it is destroyed. The dataset must outlive it.
class TDSFilterer : public IDSFilterer {
public:
    // Filtering is switched on exactly when AFilter is not empty. A filter that cannot be read
    // raises DataSetError and leaves the dataset as it was.
    TDSFilterer(vimo::MemDataSet &ADS, const QString &AFilter, bool AKeepNewFilter);
    ~TDSFilterer() override;
    TDSFilterer(const TDSFilterer &) = delete;
    TDSFilterer &operator=(const TDSFilterer &) = delete;

    // No filter at all until the object is destroyed.
    static std::shared_ptr<TDSFilterer> ClearCreate(vimo::MemDataSet &ADS);

private:
    vimo::MemDataSet *FDS;
    QString FFilterStr;
    bool FFiltered;
    bool FKeepNewFilter;
};

using TDataSetList = QVector<vimo::MemDataSet *>;

// The in-memory dataset seen through the names the walks use.
struct TMemDataSetWalk {
    vimo::MemDataSet &DS;
    void First() { DS.first(); }
    void Next() { DS.next(); }
    bool Eof() const { return DS.eof(); }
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

    // The in-memory dataset is walked the same way, over the rows its filter passes.
    static void IterateDatasetNoResult(vimo::MemDataSet &ADataSet, const std::function<void()> &AProc)
    {
        TMemDataSetWalk walk{ADataSet};
        IterateDatasetNoResult(walk, AProc);
    }
    static TIterationResult IterateDataset(vimo::MemDataSet &ADataSet, const TIterateDatasetProcedure &AProc)
    {
        TMemDataSetWalk walk{ADataSet};
        return IterateDataset(walk, AProc);
    }
    static void IterateDatasetIndexed(vimo::MemDataSet &ADataSet, const std::function<void(int)> &AProc)
    {
        TMemDataSetWalk walk{ADataSet};
        IterateDatasetIndexed(walk, AProc);
    }

    // False when no dataset is given.
    template <TOpenableDataSet TDataSet>
    static bool IsClosedOrEmpty(const TDataSet *ADataSet)
    {
        return ADataSet && (!ADataSet->Active() || ADataSet->IsEmpty());
    }

    static bool IsClosedOrEmpty(const vimo::MemDataSet *ADataSet)
    {
        return ADataSet && (!ADataSet->active() || ADataSet->isEmpty());
    }

    // Lists of datasets; an edit-like state is editing or inserting. Empty entries are passed by.
    static void CancelDSLista(const TDataSetList &ADataSets);
    static void PostDSLista(const TDataSetList &ADataSets);
    static void CloseDSLista(const TDataSetList &ADatasetArray);
    static void OpenOrCloseTableList(const TDataSetList &ATblList, bool ADoOpen);
    // Posts when the dataset is open and being edited.
    static void CheckPost(vimo::MemDataSet &ADS);

    // Copying between the current rows of two datasets; the destination must be in edit mode.
    // Every field of AOrig that ADest also has and AExclFields does not name (without regard
    // to case), when the two values differ.
    static void CopyRec(const vimo::MemDataSet &AOrig, vimo::MemDataSet &ADest,
                        const QStringList &AExclFields);
    // Every listed field both datasets have: the source's value when its text is not empty,
    // else the destination's field is cleared.
    static void CopyFieldsInList(const vimo::MemDataSet &ASrc, vimo::MemDataSet &ADest,
                                 const QStringList &AIncludeFlds);
    // When the field's value differs, puts its dataset in edit mode and assigns the value.
    static void SetFieldValue(const vimo::DataSetField &AField, const QVariant &AValue);
    static void SetFieldValue(const vimo::DataSetField &AField, const vimo::DataSetField &ASourceField);
    // AText unchanged when it is not blank, else the field is cleared.
    static void SetTextFieldValue(const vimo::DataSetField &AFld, const QString &AText);

    // Filters. A filter text that cannot be read raises DataSetError.
    static void SetFilter(vimo::MemDataSet &ADS, const QString &AFilterStr);
    static void RemoveFilter(vimo::MemDataSet &ADS);
    // Whether any row passes AFilter; the previous filter comes back unless AKeepNewFilter.
    static bool HasFilteredValue(vimo::MemDataSet &ADS, const QString &AFilter, bool AKeepNewFilter);
    // Whether the dataset has no rows at all, whatever its filter.
    static bool IsDSEmptyUnfiltered(vimo::MemDataSet &ADataSet);
    // Runs AProc under AFilter (filtering on), then puts the previous filter back, also when
    // AProc raises.
    static void ExecProcOnChangedFilter(vimo::MemDataSet &ADataSet, const QString &AFilter,
                                        const std::function<void()> &AProc);
    // Runs AProc with filtering off and bound controls disabled, then switches filtering back
    // and returns to the row that was current when it is still there, also when AProc raises.
    static void ExecProcOnRemovedFilter(vimo::MemDataSet &ADataSet, const std::function<void()> &AProc);

    // A dataset loaded from the program's data resource of that name (a client-dataset file in
    // either form), open on its first row. Raises EResNotFound or DataSetFileError.
    static std::unique_ptr<vimo::MemDataSet> CreateCDSFromResource(const QString &AResName);

    // Entry ANr (from 0) of a list of arguments as a value a parameter takes: numbers, Booleans,
    // characters, texts (8-bit text is Windows-1252), dates and times, or null. Any other kind
    // raises EVimoBasException naming the kind's number.
    static QVariant GetArgValue(const QVariantList &AArg, int ANr);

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
    // Every parameter of AParams takes the value at the index of its name in AParamNames,
    // through GetArgValue.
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
