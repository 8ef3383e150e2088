#include "platform/dataset/DataPacket.h"

#include "platform/core/Format.h"

#include <algorithm>
#include <numeric>

namespace vimo {

namespace {

// Row status bits of a stored row.
constexpr int kSuperseded = 0x01;
constexpr int kDeleted = 0x02;
constexpr int kUnusedHole = 0x20;

[[noreturn]] void damagedLog(const QString &why)
{
    throw DataSetFileError(Format("Datamängdsfilens ändringslogg är skadad: %s", why));
}

// Each row's previous version, -1 for none (rows counted from 0).
std::vector<qsizetype> previousVersions(const DataPacket &packet)
{
    const size_t count = packet.rows.size();
    if (packet.changeLog.size() % 3 != 0)
        damagedLog(QStringLiteral("antalet tal är inte en multipel av tre"));
    std::vector<qsizetype> previous(count, -1);
    for (size_t i = 0; i < packet.changeLog.size(); i += 3) {
        const quint32 row = packet.changeLog[i];
        const quint32 before = packet.changeLog[i + 1];
        if (row < 1 || row > count || before > count)
            damagedLog(Format("rad %u finns inte", before > count ? before : row));
        if (before == 0)
            continue;
        qsizetype &slot = previous[row - 1];
        if (before == row || (slot >= 0 && slot != qsizetype(before - 1)))
            damagedLog(Format("rad %u har flera föregångare", row));
        slot = qsizetype(before) - 1;
    }
    return previous;
}

// The row's own values with its "not changed" fields filled from its previous version; both
// lists are in field order, so one pass merges them.
DataRow resolveUnchanged(StoredDataRow &row, const DataRow &previous)
{
    if (row.unchanged.empty())
        return std::move(row.values);
    DataRow result;
    const auto &own = row.values.entries();
    const auto &old = previous.entries();
    auto ownIt = own.begin();
    auto oldIt = old.begin();
    for (const int field : row.unchanged) {
        for (; ownIt != own.end() && ownIt->first < field; ++ownIt)
            result.append(ownIt->first, ownIt->second);
        while (oldIt != old.end() && oldIt->first < field)
            ++oldIt;
        if (oldIt != old.end() && oldIt->first == field)
            result.append(field, oldIt->second);
    }
    for (; ownIt != own.end(); ++ownIt)
        result.append(ownIt->first, ownIt->second);
    return result;
}

}  // namespace

std::vector<DataRow> DataPacket::takeCurrentRows()
{
    const size_t count = rows.size();
    const std::vector<qsizetype> previous = previousVersions(*this);
    enum : char { Unvisited, InProgress, Done };
    std::vector<char> state(count, Unvisited);
    std::vector<DataRow> resolved(count);
    std::vector<size_t> origin(count);  // the first version of each row's record
    std::vector<size_t> chain;
    for (size_t start = 0; start < count; ++start) {
        // Walk back to a version already resolved (or the first one), then resolve forwards;
        // every row is resolved once, so long chains stay linear.
        chain.clear();
        for (qsizetype at = qsizetype(start); at >= 0 && state[size_t(at)] != Done;
             at = previous[size_t(at)]) {
            if (state[size_t(at)] == InProgress)
                damagedLog(Format("rad %d är sin egen föregångare", int(at) + 1));
            state[size_t(at)] = InProgress;
            chain.push_back(size_t(at));
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const qsizetype before = previous[*it];
            resolved[*it] = resolveUnchanged(rows[*it], before < 0 ? DataRow() : resolved[size_t(before)]);
            origin[*it] = before < 0 ? *it : origin[size_t(before)];
            state[*it] = Done;
        }
    }
    std::vector<size_t> visible;
    for (size_t i = 0; i < count; ++i)
        if ((rows[i].status & (kSuperseded | kDeleted | kUnusedHole)) == 0)
            visible.push_back(i);
    std::stable_sort(visible.begin(), visible.end(),
                     [&](size_t a, size_t b) { return origin[a] < origin[b]; });
    std::vector<DataRow> result;
    result.reserve(visible.size());
    for (const size_t i : visible)
        result.push_back(std::move(resolved[i]));
    return result;
}

}  // namespace vimo
