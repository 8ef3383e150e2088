#pragma once

#include "platform/dataset/DataRow.h"
#include "platform/dataset/DataSetFilter.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace vimo {

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A small dataset held in memory: named fields, rows of values, a current row, editing through
// an edit buffer (edit or insert, then post or cancel) and a filter that hides the rows it does
// not pass. Navigation sees only the rows that pass the filter while filtering is on. Moving,
// filtering or deleting while a row is being edited posts the edit first; closing cancels it.
// Field names compare without regard to case. Misuse raises DataSetError.
class DataSetField;

class MemDataSet {
public:
    // Names a row for as long as it exists.
    using Bookmark = quint64;

    MemDataSet() = default;
    explicit MemDataSet(const QStringList &fieldNames);

    // Fields. Adding one leaves every row without a value for it.
    void addField(const QString &name);
    int fieldCount() const { return int(FFieldNames.size()); }
    QString fieldName(int field) const { return FFieldNames.at(field); }
    const QStringList &fieldNames() const { return FFieldNames; }
    // -1 when there is no such field.
    int fieldIndex(const QString &name) const;
    int requireField(const QString &name) const;
    // A handle on a field of this dataset; raises DataSetError when there is no such field.
    DataSetField fieldByName(const QString &name);

    // Adds a row at the end, whatever the state; the current row stays where it is.
    void appendRow(DataRow row);
    // Every row, filtered or not, in order.
    int storedRowCount() const { return int(FRows.size()); }
    const DataRow &storedRow(int index) const { return FRows.at(size_t(index)).values; }

    void open();
    void close();
    bool active() const { return FState != DataSetState::Inactive; }
    DataSetState state() const { return FState; }
    bool inEditMode() const { return FState == DataSetState::Edit || FState == DataSetState::Insert; }

    // Navigation over the rows that pass the filter.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return FEof; }
    bool bof() const { return FBof; }
    bool isEmpty() const;
    int recordCount() const;

    // The current row's values; while editing, the edit buffer's.
    QVariant value(int field) const;
    QVariant value(const QString &name) const { return value(requireField(name)); }
    // The value as display text: empty for null.
    QString text(int field) const;
    // Only in edit mode.
    void setValue(int field, const QVariant &value);
    void setValue(const QString &name, const QVariant &value) { setValue(requireField(name), value); }
    void clear(int field) { setValue(field, QVariant()); }

    // Edit on an empty dataset inserts, as users of datasets expect.
    void edit();
    // A new empty row before the current one (insert) or at the end (append), in edit mode.
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRow();

    const QString &filter() const { return FFilterText; }
    // Raises DataSetError for a text that cannot be read, leaving the filter as it was.
    void setFilter(const QString &text);
    bool filtered() const { return FFiltered; }
    void setFiltered(bool on);

    // The current row; nothing when there is none.
    std::optional<Bookmark> bookmark() const;
    // False on a closed dataset.
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark);

    // Bound views stop following the current row while controls are disabled; calls nest.
    void disableControls() { ++FControlsDisabled; }
    void enableControls();
    bool controlsDisabled() const { return FControlsDisabled > 0; }

private:
    struct StoredRow {
        Bookmark id;
        DataRow values;
    };

    void requireActive() const;
    void requireRow() const;
    bool passes(size_t index) const;
    // The first row at or after (forward) or at or before (backward) index that passes; size()
    // or npos when none.
    size_t seek(size_t index, bool forward) const;
    void moveTo(size_t index);
    void checkBrowseMode();
    // Posts; false when the posted row no longer passes the filter.
    bool postRow();

    QStringList FFieldNames;
    QHash<QString, int> FFieldIndex;  // case-folded name -> field
    std::vector<StoredRow> FRows;
    Bookmark FNextId = 1;
    DataSetState FState = DataSetState::Inactive;
    size_t FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
    DataRow FBuffer;
    size_t FInsertAt = 0;
    QString FFilterText;
    bool FFiltered = false;
    std::optional<DataSetFilter> FFilter;
    int FControlsDisabled = 0;
};

// One field of a dataset, as a handle that reads and writes the dataset's current row.
class DataSetField {
public:
    DataSetField(MemDataSet &dataSet, int field) : FDataSet(&dataSet), FField(field) {}

    MemDataSet &dataSet() const { return *FDataSet; }
    int index() const { return FField; }
    QString name() const { return FDataSet->fieldName(FField); }
    QVariant value() const { return FDataSet->value(FField); }
    QString text() const { return FDataSet->text(FField); }
    bool isNull() const { return value().isNull(); }
    void setValue(const QVariant &value) const { FDataSet->setValue(FField, value); }
    void clear() const { FDataSet->clear(FField); }

private:
    MemDataSet *FDataSet;
    int FField;
};

}  // namespace vimo
