/*
 * Keeps an in-memory table with a cursor, an edit buffer and an optional filter. Field names are
 * indexed by their case-folded form, and each stored row carries an id that increases with every
 * row and serves as its bookmark. Navigation goes through passes and seek, which skip the rows the
 * filter hides while filtering is on. Methods that move or refilter call checkBrowseMode first,
 * which posts a pending edit. postRow writes the buffer back and moves the cursor to the next
 * passing row when the posted row no longer passes. FEof and FBof both set with FCurrent at size()
 * means there is no current row.
 */
#include "platform/dataset/MemDataSet.h"

#include "platform/core/Format.h"

#include <QDate>
#include <QDateTime>

namespace vimo {

namespace {

// The "none" result of a backward seek. Because size_t wraps, FRows.size() - 1 on an empty table
// and index - 1 from 0 both equal it.
constexpr size_t npos = size_t(-1);

// "Name", "NAME" and "name" share one key, so only one of them can be a field.
QString foldedName(const QString &name) { return name.toCaseFolded(); }

}  // namespace

MemDataSet::MemDataSet(const QStringList &fieldNames)
{
    for (const QString &name : fieldNames)
        addField(name);
}

void MemDataSet::addField(const QString &name)
{
    if (name.isEmpty())
        throw DataSetError(QStringLiteral("Ett fält måste ha ett namn"));
    const QString key = foldedName(name);
    if (FFieldIndex.contains(key))
        throw DataSetError(Format("Fältet %s finns redan", name));
    // The index is taken before the append, so it equals the field's position in FFieldNames.
    FFieldIndex.insert(key, int(FFieldNames.size()));
    FFieldNames.append(name);
}

int MemDataSet::fieldIndex(const QString &name) const
{
    return FFieldIndex.value(foldedName(name), -1);
}

int MemDataSet::requireField(const QString &name) const
{
    const int field = fieldIndex(name);
    if (field < 0)
        throw DataSetError(Format("Fältet %s finns inte", name));
    return field;
}

DataSetField MemDataSet::fieldByName(const QString &name)
{
    return DataSetField(*this, requireField(name));
}

void MemDataSet::appendRow(DataRow row)
{
    // Ids never repeat, even after deletes, so an old bookmark cannot name a newer row.
    FRows.push_back(StoredRow{FNextId++, std::move(row)});
    // The cursor moves only when an open dataset had no current row and this first stored row
    // passes; otherwise it stays where it was.
    if (FState == DataSetState::Browse && FEof && FRows.size() == 1 && passes(0))
        moveTo(0);
}

void MemDataSet::open()
{
    if (active())
        return;
    FState = DataSetState::Browse;
    first();
}

void MemDataSet::close()
{
    // Closing discards an edit in progress instead of posting it.
    if (inEditMode())
        cancel();
    FState = DataSetState::Inactive;
    FEof = FBof = true;
}

void MemDataSet::requireActive() const
{
    if (!active())
        throw DataSetError(QStringLiteral("Datamängden är stängd"));
}

void MemDataSet::requireRow() const
{
    requireActive();
    // During an insert the buffer is the current row, so no stored row needs to exist.
    if (FState != DataSetState::Insert && (FCurrent >= FRows.size() || !passes(FCurrent)))
        throw DataSetError(QStringLiteral("Datamängden har ingen aktuell rad"));
}

bool MemDataSet::passes(size_t index) const
{
    // With filtering off, or no filter set, every row passes.
    return !FFiltered || !FFilter || FFilter->matches(FRows[index].values);
}

size_t MemDataSet::seek(size_t index, bool forward) const
{
    if (forward) {
        for (; index < FRows.size(); ++index)
            if (passes(index))
                return index;
        return FRows.size();
    }
    // Going backward, index wraps from 0 to npos; both tests stop the loop there, and also cover a
    // start of size() - 1 on an empty table.
    for (; index != npos && index < FRows.size(); --index)
        if (passes(index))
            return index;
    return npos;
}

void MemDataSet::moveTo(size_t index)
{
    FCurrent = index;
    // An index past the end marks both ends at once: there is no current row.
    FEof = FBof = index >= FRows.size();
}

void MemDataSet::checkBrowseMode()
{
    requireActive();
    if (inEditMode())
        post();
}

void MemDataSet::first()
{
    checkBrowseMode();
    moveTo(seek(0, true));
    // First sets bof even when it lands on a row, as last does with eof.
    FBof = true;
}

void MemDataSet::last()
{
    checkBrowseMode();
    // On an empty table the start wraps to npos, so the cursor ends with no current row.
    const size_t index = seek(FRows.size() - 1, false);
    moveTo(index == npos ? FRows.size() : index);
    FEof = true;
}

void MemDataSet::next()
{
    requireActive();
    // When an edited row no longer passes the filter, the cursor already stands on the row
    // after it; moving on again would skip that row in a walk that edits as it goes. A hidden
    // inserted row stood before the current one, so the cursor is back on that row: move on.
    const bool editing = FState == DataSetState::Edit;
    if (inEditMode() && !postRow() && editing) {
        FBof = false;
        return;
    }
    FBof = false;
    if (FEof)
        return;
    const size_t index = seek(FCurrent + 1, true);
    if (index >= FRows.size())
        FEof = true;  // stays on the last row, as datasets do
    else
        FCurrent = index;
}

void MemDataSet::prior()
{
    checkBrowseMode();
    FEof = false;
    if (FBof)
        return;
    // From row 0 there is nothing before, so the seek is skipped instead of wrapping.
    const size_t index = FCurrent == 0 ? npos : seek(FCurrent - 1, false);
    if (index == npos || index >= FRows.size())
        FBof = true;
    else
        FCurrent = index;
}

bool MemDataSet::isEmpty() const
{
    requireActive();
    return seek(0, true) >= FRows.size();
}

int MemDataSet::recordCount() const
{
    requireActive();
    int count = 0;
    // Counts the passing rows on every call, which takes time in proportion to the stored rows.
    for (size_t i = 0; i < FRows.size(); ++i)
        count += passes(i) ? 1 : 0;
    return count;
}

QVariant MemDataSet::value(int field) const
{
    requireActive();
    if (field < 0 || field >= fieldCount())
        throw DataSetError(Format("Fält nummer %d finns inte", field));
    // While editing or inserting, reads come from the buffer, so an insert shows its new values
    // before it is posted.
    if (inEditMode())
        return FBuffer.value(field);
    if (FCurrent >= FRows.size() || !passes(FCurrent))
        return QVariant();
    return FRows[FCurrent].values.value(field);
}

QString MemDataSet::text(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    // Dates use ISO form, date-times a fixed "yyyy-MM-dd HH:mm:ss", and Booleans "True" or
    // "False"; everything else uses QVariant's own text.
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

void MemDataSet::setValue(int field, const QVariant &value)
{
    requireActive();
    if (!inEditMode())
        throw DataSetError(QStringLiteral("Datamängden är inte i redigeringsläge"));
    if (field < 0 || field >= fieldCount())
        throw DataSetError(Format("Fält nummer %d finns inte", field));
    FBuffer.setValue(field, value);
}

void MemDataSet::edit()
{
    requireActive();
    if (inEditMode())
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    requireRow();
    // The buffer starts as a copy of the current row, so post writes back every field, changed or
    // not.
    FBuffer = FRows[FCurrent].values;
    FState = DataSetState::Edit;
}

void MemDataSet::insert()
{
    checkBrowseMode();
    // checkBrowseMode runs first, so FEof and FCurrent already reflect any posted edit. At eof the
    // new row goes at the end.
    FInsertAt = FEof ? FRows.size() : FCurrent;
    FBuffer = DataRow();
    FState = DataSetState::Insert;
}

void MemDataSet::append()
{
    checkBrowseMode();
    FInsertAt = FRows.size();
    FBuffer = DataRow();
    FState = DataSetState::Insert;
}

void MemDataSet::post()
{
    postRow();
}

bool MemDataSet::postRow()
{
    requireActive();
    if (FState == DataSetState::Edit) {
        FRows[FCurrent].values = std::move(FBuffer);
    } else if (FState == DataSetState::Insert) {
        // An inserted row gets a fresh id here, at post time, not when insert was called.
        FRows.insert(FRows.begin() + qsizetype(FInsertAt), StoredRow{FNextId++, std::move(FBuffer)});
        FCurrent = FInsertAt;
    } else {
        return true;
    }
    FBuffer = DataRow();
    FState = DataSetState::Browse;
    // A row the filter no longer passes gives way to the next one that does.
    const bool stays = passes(FCurrent);
    // Example: rows A, B, C with the cursor on B. If B is edited so that it fails the filter, the
    // search starts at B, finds C, and false is returned. An inserted row that is hidden yields to
    // the row it was placed before.
    moveTo(stays ? FCurrent : seek(FCurrent, true));
    return stays;
}

void MemDataSet::cancel()
{
    if (!inEditMode())
        return;
    FBuffer = DataRow();
    FState = DataSetState::Browse;
    // After a cancelled insert the cursor stays on the row it was on if that row passes, or falls
    // back to the first passing row.
    if (FCurrent < FRows.size() && passes(FCurrent))
        moveTo(FCurrent);
    else
        moveTo(seek(0, true));
}

void MemDataSet::deleteRow()
{
    // An unposted insert is simply dropped; no stored row is deleted.
    if (FState == DataSetState::Insert) {
        cancel();
        return;
    }
    // A pending edit is cancelled, not posted, before the stored row is removed.
    if (FState == DataSetState::Edit)
        cancel();
    requireRow();
    FRows.erase(FRows.begin() + qsizetype(FCurrent));
    // After the erase, the row that followed sits at FCurrent; if none passes, the nearest passing
    // row before it is used, else there is none.
    size_t index = seek(FCurrent, true);
    if (index >= FRows.size()) {
        const size_t before = FCurrent == 0 ? npos : seek(FCurrent - 1, false);
        index = before == npos ? FRows.size() : before;
    }
    moveTo(index);
}

void MemDataSet::setFilter(const QString &text)
{
    if (active())
        checkBrowseMode();
    // Parsed into a local first, so a text that throws leaves the filter and its text as they
    // were.
    DataSetFilter parsed(text, [this](const QString &name) { return fieldIndex(name); });
    FFilter.emplace(std::move(parsed));
    FFilterText = text;
    // A new filter only repositions the cursor when it is in force.
    if (active() && FFiltered)
        first();
}

void MemDataSet::setFiltered(bool on)
{
    if (active())
        checkBrowseMode();
    FFiltered = on;
    if (active())
        first();
}

std::optional<MemDataSet::Bookmark> MemDataSet::bookmark() const
{
    if (!active() || FCurrent >= FRows.size() || !passes(FCurrent))
        return std::nullopt;
    // A hidden current row has no bookmark.
    return FRows[FCurrent].id;
}

// A closed dataset has no current row to go back to, whatever it held before.
bool MemDataSet::bookmarkValid(Bookmark bookmark) const
{
    if (!active())
        return false;
    // Linear search by id; a row that exists but is hidden counts as invalid.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].id == bookmark)
            return passes(i);
    return false;
}

void MemDataSet::gotoBookmark(Bookmark bookmark)
{
    checkBrowseMode();
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].id == bookmark && passes(i)) {
            moveTo(i);
            return;
        }
    }
    throw DataSetError(QStringLiteral("Raden finns inte längre"));
}

void MemDataSet::enableControls()
{
    // Extra enable calls stop at zero instead of going negative.
    if (FControlsDisabled > 0)
        --FControlsDisabled;
}

}  // namespace vimo
