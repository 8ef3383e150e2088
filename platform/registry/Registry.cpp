/*
 * Keeps a tree of keys and typed values in one JSON file per hive and answers Windows-style
 * registry calls from it. Reads load the hive file afresh on every call. Changes go through
 * updateHive, which takes a lock file beside the hive, loads the hive, applies a change, checks
 * the whole tree and writes it back. A Registry object holds only the hive, the current key path
 * set by openKey, and a read-only flag. Relative key names and all value calls resolve against
 * that path, and names match without regard to case.
 */
#include "platform/registry/Registry.h"

#include "platform/core/Format.h"
#include "platform/folders/FileLock.h"
#include "platform/folders/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace vimo {

namespace {

using json = nlohmann::json;

// A hive file holds one node per key: {"name", "values": [{"name", "type", "data"}], "keys"}.
// Lists rather than objects keep the names' own case and order while lookups ignore case.

std::string utf8(const QString &text) { return text.toUtf8().toStdString(); }

// get<std::string> throws when the item is not a string; hives are checked on load, so names are
// strings.
QString qstr(const json &value) { return QString::fromStdString(value.get<std::string>()); }

bool sameName(const json &item, const QString &name)
{
    // "Software" matches "SOFTWARE"; the stored case is left as it is.
    return qstr(item.at("name")).compare(name, Qt::CaseInsensitive) == 0;
}

json newNode(const QString &name)
{
    return json{{"name", utf8(name)}, {"values", json::array()}, {"keys", json::array()}};
}

json *findIn(json &list, const QString &name)
{
    for (json &item : list)
        if (sameName(item, name))
            return &item;
    return nullptr;
}

const json *findIn(const json &list, const QString &name)
{
    for (const json &item : list)
        if (sameName(item, name))
            return &item;
    return nullptr;
}

json *walk(json &root, const QStringList &parts, bool create)
{
    json *node = &root;
    for (const QString &part : parts) {
        // A missing part is appended with the case given here; parts that already exist keep their
        // stored case.
        json *child = findIn((*node)["keys"], part);
        if (!child) {
            if (!create)
                return nullptr;
            (*node)["keys"].push_back(newNode(part));
            // The pointer is valid only until this list is changed again.
            child = &(*node)["keys"].back();
        }
        node = child;
    }
    return node;
}

const json *walk(const json &root, const QStringList &parts)
{
    const json *node = &root;
    for (const QString &part : parts) {
        // An empty path returns the root itself.
        node = findIn(node->at("keys"), part);
        if (!node)
            return nullptr;
    }
    return node;
}

const char *typeName(RegistryValueType type)
{
    switch (type) {
    case RegistryValueType::String: return "REG_SZ";
    case RegistryValueType::ExpandString: return "REG_EXPAND_SZ";
    case RegistryValueType::DWord: return "REG_DWORD";
    case RegistryValueType::QWord: return "REG_QWORD";
    case RegistryValueType::Binary: return "REG_BINARY";
    case RegistryValueType::MultiString: return "REG_MULTI_SZ";
    case RegistryValueType::None: break;
    }
    return "REG_NONE";
}

RegistryValueType typeOf(const json &value)
{
    // A missing or unrecognised type name gives None.
    const std::string name = value.value("type", std::string());
    for (auto type : {RegistryValueType::String, RegistryValueType::ExpandString,
                      RegistryValueType::DWord, RegistryValueType::QWord,
                      RegistryValueType::Binary, RegistryValueType::MultiString})
        if (name == typeName(type))
            return type;
    return RegistryValueType::None;
}

QString hiveName(RegistryHive hive)
{
    return hive == RegistryHive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                             : QStringLiteral("HKEY_LOCAL_MACHINE");
}

bool isValidData(const json &value)
{
    // The callers check for "data" before this line, because const operator[] needs the key to
    // exist.
    const json &data = value["data"];
    switch (typeOf(value)) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
    case RegistryValueType::Binary: return data.is_string();
    case RegistryValueType::DWord:
        // a hand-written -1 means 0xFFFFFFFF, as it does for a 32-bit value
        return data.is_number_integer() && data.get<qint64>() >= -0x80000000LL
            && data.get<qint64>() <= 0xFFFFFFFFLL;
    // A negative number is refused for a 64-bit value.
    case RegistryValueType::QWord: return data.is_number_unsigned();
    case RegistryValueType::MultiString:
        return data.is_array()
            && std::all_of(data.begin(), data.end(), [](const json &s) { return s.is_string(); });
    case RegistryValueType::None: break;
    }
    return true;  // an unknown type is kept and read as no known kind
}

bool isValidValue(const json &value)
{
    return value.is_object() && value.contains("name") && value["name"].is_string()
        && value.contains("type") && value["type"].is_string() && value.contains("data")
        && isValidData(value);
}

// Windows keeps a key tree at most 512 levels deep; a deeper hive is no registry we wrote.
constexpr int kMaxKeyDepth = 512;

// A node has the shape the lookups rely on; its sub-keys are checked by the caller.
bool isValidNodeShape(const json &node)
{
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string()
        || !node.contains("values") || !node["values"].is_array() || !node.contains("keys")
        || !node["keys"].is_array())
        return false;
    // Each node's values are checked here, but its keys are left to the caller.
    return std::all_of(node["values"].begin(), node["values"].end(), isValidValue);
}

// Every node of the hive, walked without recursion so that a hand-made hive nested very deep
// is reported as damaged instead of overflowing the stack (the lookups, the copy and the
// writer recurse, so the depth is bounded too).
bool isValidHive(const json &root)
{
    // An explicit stack of (node, depth) pairs, with the root at depth 0; a chain of 512 nested
    // keys passes, and one more fails.
    std::vector<std::pair<const json *, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxKeyDepth || !isValidNodeShape(*node))
            return false;
        for (const json &child : (*node)["keys"])
            pending.emplace_back(&child, depth + 1);
    }
    return true;
}

json loadHive(RegistryHive hive)
{
    QFile file(Registry::hiveFileName(hive));
    // A missing file reads as an empty root node, so the first write creates the file.
    if (!file.exists())
        return newNode(QString());
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryError(Format("Cannot read registry hive %s", hiveName(hive)));
    const QByteArray data = file.readAll();
    // Parsed with exceptions turned off: a syntax error gives a discarded value, which is reported
    // as a damaged hive.
    json root = json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (root.is_discarded() || !isValidHive(root))
        throw RegistryError(Format("Registry hive %s is damaged", hiveName(hive)));
    return root;
}

void saveHive(RegistryHive hive, const json &root)
{
    // A change that would nest keys deeper than a hive may be is refused, not written.
    if (!isValidHive(root))
        throw RegistryError(Format("Registry key too deep in %s", hiveName(hive)));
    // QSaveFile writes to a temporary file and replaces the hive only on commit, so a failed write
    // leaves the old file in place.
    QSaveFile file(Registry::hiveFileName(hive));
    // Compact: indentation would grow with the depth of every key.
    const std::string text = root.dump();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw RegistryError(Format("Cannot write registry hive %s", hiveName(hive)));
}

// Read-modify-write of a hive under its lock; the change answers whether anything changed.
bool updateHive(RegistryHive hive, const std::function<bool(json &)> &change)
{
    const QString fileName = Registry::hiveFileName(hive);
    // An empty name means no registry folder; the folder is created before the lock file is placed
    // in it.
    if (fileName.isEmpty() || !QDir().mkpath(QFileInfo(fileName).path()))
        throw RegistryError(Format("Cannot write registry hive %s", hiveName(hive)));
    // The lock object lives until the function returns, so it spans the load, the change and the
    // save.
    FileLock lock(fileName + QStringLiteral(".lock"));
    if (!lock.lockExclusive())
        throw RegistryError(Format("Cannot lock registry hive %s", hiveName(hive)));
    json root = loadHive(hive);
    // A change that reports nothing changed skips the write entirely.
    if (!change(root))
        return false;
    saveHive(hive, root);
    return true;
}

QStringList splitKey(const QString &key)
{
    // "\Software\\App\" gives [Software, App].
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QStringList namesOf(const json &list)
{
    QStringList names;
    for (const json &item : list)
        names << qstr(item.at("name"));
    return names;
}

}  // namespace

Registry::Registry(RegistryHive hive) : FHive(hive) {}

QString Registry::hiveFileName(RegistryHive hive)
{
    const QString folder = KnownFolders::registryFolder();
    // For example "<folder>/HKEY_CURRENT_USER.json"; this is empty when there is no registry
    // folder.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + hiveName(hive) + ".json";
}

void Registry::setRootKey(RegistryHive hive)
{
    closeKey();
    FHive = hive;
}

QStringList Registry::resolve(const QString &key) const
{
    // With the current path "Software\App", "Sub" resolves to [Software, App, Sub], while "\Sub"
    // resolves to [Sub].
    if (key.startsWith(QLatin1Char('\\')))
        return splitKey(key);
    return splitKey(FCurrentPath) + splitKey(key);
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    const QStringList parts = resolve(key);
    if (canCreate) {
        try {
            // The lambda answers whether the key was new, so opening an existing key doesn't
            // rewrite the hive.
            updateHive(FHive, [&](json &root) {
                const bool existed = walk(std::as_const(root), parts) != nullptr;
                walk(root, parts, true);
                return !existed;
            });
        } catch (const RegistryError &) {
            // With canCreate set, errors become false; the read-only path below lets loadHive's
            // error through.
            return false;
        }
    } else if (!walk(loadHive(FHive), parts)) {
        return false;
    }
    // Stored without empty parts or a leading backslash, so the relative names that follow join
    // cleanly.
    FCurrentPath = parts.join(QLatin1Char('\\'));
    FReadOnly = false;
    return true;
}

bool Registry::openKeyReadOnly(const QString &key)
{
    if (!openKey(key, false))
        return false;
    // The flag is set only after openKey succeeds, which itself resets it to false.
    FReadOnly = true;
    return true;
}

void Registry::closeKey()
{
    FCurrentPath.clear();
    FReadOnly = false;
}

bool Registry::keyExists(const QString &key) const
{
    // An empty or root path always exists.
    return walk(loadHive(FHive), resolve(key)) != nullptr;
}

bool Registry::createKey(const QString &key)
{
    const QStringList parts = resolve(key);
    // Unlike openKey, errors reach the caller as RegistryError; on success the result is true.
    updateHive(FHive, [&](json &root) {
        const bool existed = walk(std::as_const(root), parts) != nullptr;
        walk(root, parts, true);
        return !existed;
    });
    return true;
}

bool Registry::deleteKey(const QString &key)
{
    QStringList parts = resolve(key);
    if (parts.isEmpty())
        return false;  // the hive itself cannot go
    const QString last = parts.takeLast();
    // Removes the first key whose name matches, together with all of its sub-keys and values; the
    // result is false when the parent or the key is missing.
    return updateHive(FHive, [&](json &root) {
        json *parent = walk(root, parts, false);
        if (!parent)
            return false;
        json &keys = (*parent)["keys"];
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (sameName(*it, last)) {
                keys.erase(it);
                return true;
            }
        }
        return false;
    });
}

namespace {

void mergeInto(json &dest, const json &source)
{
    // A same-named value is replaced whole, taking the source's name case; destination values
    // missing from the source stay.
    for (const json &value : source.at("values")) {
        json *existing = findIn(dest["values"], qstr(value.at("name")));
        if (existing)
            *existing = value;
        else
            dest["values"].push_back(value);
    }
    // Sub-keys are merged recursively, and missing ones are created first.
    for (const json &child : source.at("keys")) {
        const QString name = qstr(child.at("name"));
        json *target = findIn(dest["keys"], name);
        if (!target) {
            dest["keys"].push_back(newNode(name));
            target = &dest["keys"].back();
        }
        mergeInto(*target, child);
    }
}

}  // namespace

bool Registry::copyKey(const QString &source, const QString &dest)
{
    const QStringList from = resolve(source);
    const QStringList to = resolve(dest);
    return updateHive(FHive, [&](json &root) {
        const json *found = walk(std::as_const(root), from);
        if (!found)
            return false;
        // Creating dest below can append to arrays that `found` points into, so the source is
        // copied first.
        const json snapshot = *found;  // dest may lie inside source
        mergeInto(*walk(root, to, true), snapshot);
        return true;
    });
}

QStringList Registry::keyNames() const
{
    const json root = loadHive(FHive);
    const json *node = walk(root, splitKey(FCurrentPath));
    // Names come in stored order and case; a current key that has gone away gives an empty list.
    return node ? namesOf(node->at("keys")) : QStringList();
}

QStringList Registry::valueNames() const
{
    const json root = loadHive(FHive);
    const json *node = walk(root, splitKey(FCurrentPath));
    return node ? namesOf(node->at("values")) : QStringList();
}

bool Registry::hasSubKeys() const { return !keyNames().isEmpty(); }

namespace {

// The value of the open key, or nullptr; `root` must outlive the answer.
const json *findValue(const json &root, const QString &path, const QString &name)
{
    const json *node = walk(root, splitKey(path));
    // The pointer points into `root`.
    return node ? findIn(node->at("values"), name) : nullptr;
}

[[noreturn]] void invalidType(const QString &name)
{
    throw RegistryError(Format("Invalid data type for '%s'", name));
}

json dataOf(RegistryHive hive, const QString &path, const QString &name, RegistryValueType type)
{
    const json root = loadHive(hive);
    // A missing value and a value of another type both throw.
    const json *value = findValue(root, path, name);
    if (!value || typeOf(*value) != type)
        invalidType(name);
    // Returned by value, because `root` is local and dies with this call.
    return value->at("data");
}

}  // namespace

bool Registry::valueExists(const QString &name) const
{
    const json root = loadHive(FHive);
    return findValue(root, FCurrentPath, name) != nullptr;
}

RegistryValueType Registry::valueType(const QString &name) const
{
    const json root = loadHive(FHive);
    const json *value = findValue(root, FCurrentPath, name);
    // Also gives None for a value whose type name is not recognised.
    return value ? typeOf(*value) : RegistryValueType::None;
}

bool Registry::deleteValue(const QString &name)
{
    checkWritable(name);
    return updateHive(FHive, [&](json &root) {
        // The result is false when the current key or the value is missing; the hive is then left
        // unwritten.
        json *node = walk(root, splitKey(FCurrentPath), false);
        if (!node)
            return false;
        json &values = (*node)["values"];
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (sameName(*it, name)) {
                values.erase(it);
                return true;
            }
        }
        return false;
    });
}

QString Registry::readString(const QString &name) const
{
    const json root = loadHive(FHive);
    const json *value = findValue(root, FCurrentPath, name);
    // A missing string reads as empty, whereas the other readers throw.
    if (!value)
        return QString();
    const RegistryValueType type = typeOf(*value);
    // Both string types are returned as stored, with nothing expanded.
    if (type != RegistryValueType::String && type != RegistryValueType::ExpandString)
        invalidType(name);
    return qstr(value->at("data"));
}

int Registry::readInteger(const QString &name) const
{
    // Stored unsigned, so 4294967295 comes back as -1.
    return int(dataOf(FHive, FCurrentPath, name, RegistryValueType::DWord).get<quint32>());
}

quint64 Registry::readQWord(const QString &name) const
{
    return dataOf(FHive, FCurrentPath, name, RegistryValueType::QWord).get<quint64>();
}

QByteArray Registry::readBinary(const QString &name) const
{
    const std::string hex =
        dataOf(FHive, FCurrentPath, name, RegistryValueType::Binary).get<std::string>();
    // Stored as a hex text: "0aff" gives the bytes 0x0A, 0xFF.
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

QStringList Registry::readMultiString(const QString &name) const
{
    QStringList result;
    for (const json &item : dataOf(FHive, FCurrentPath, name, RegistryValueType::MultiString))
        result << qstr(item);
    return result;
}

void Registry::checkWritable(const QString &name) const
{
    // Only a key opened with openKeyReadOnly sets this flag; the writers and deleteValue call this
    // check first.
    if (FReadOnly)
        throw RegistryError(Format("Failed to set data for '%s'", name));
}

namespace {

void storeValue(RegistryHive hive, const QString &path, const QString &name,
                RegistryValueType type, json data)
{
    const bool stored = updateHive(hive, [&](json &root) {
        // With no key opened, the path is empty and the value goes to the hive's root.
        json *node = walk(root, splitKey(path), false);
        if (!node)
            return false;  // the key went away since it was opened
        // The type is replaced along with the data, so writing a string over an integer value
        // changes its type.
        json entry{{"name", utf8(name)}, {"type", typeName(type)}, {"data", std::move(data)}};
        if (json *existing = findIn((*node)["values"], name)) {
            entry["name"] = (*existing)["name"];  // an existing value keeps its name's case
            *existing = entry;
        }
        else
            (*node)["values"].push_back(entry);
        return true;
    });
    if (!stored)
        throw RegistryError(Format("Failed to set data for '%s'", name));
}

}  // namespace

void Registry::writeString(const QString &name, const QString &value)
{
    checkWritable(name);
    storeValue(FHive, FCurrentPath, name, RegistryValueType::String, utf8(value));
}

void Registry::writeExpandString(const QString &name, const QString &value)
{
    checkWritable(name);
    storeValue(FHive, FCurrentPath, name, RegistryValueType::ExpandString, utf8(value));
}

void Registry::writeInteger(const QString &name, int value)
{
    checkWritable(name);
    // -1 is stored as 4294967295, which the hive check accepts.
    storeValue(FHive, FCurrentPath, name, RegistryValueType::DWord, quint32(value));
}

void Registry::writeQWord(const QString &name, quint64 value)
{
    checkWritable(name);
    storeValue(FHive, FCurrentPath, name, RegistryValueType::QWord, value);
}

void Registry::writeBinary(const QString &name, const QByteArray &value)
{
    checkWritable(name);
    // Written as lower-case hex, two digits per byte.
    storeValue(FHive, FCurrentPath, name, RegistryValueType::Binary, value.toHex().toStdString());
}

void Registry::writeMultiString(const QString &name, const QStringList &value)
{
    checkWritable(name);
    json list = json::array();
    for (const QString &item : value)
        list.push_back(utf8(item));
    storeValue(FHive, FCurrentPath, name, RegistryValueType::MultiString, std::move(list));
}

}  // namespace vimo
