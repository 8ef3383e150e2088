/*
 * Reads a Windows PE file's version resource from raw bytes. readLayout takes the section table
 * and the resource directory's address from the headers, and fileOffset maps addresses to file
 * offsets. resourceEntry walks the resource tree, and versionBlock copies out the version data.
 * parseBlock then walks that block's nodes with readNode and children, filling the fixed info, a
 * string table and the translations. All reads of bytes go through Bytes, whose reads fail instead
 * of running outside the range.
 */
#include "platform/pe/PeVersionInfo.h"

#include <QFile>

namespace vimo {

namespace {

// The resource type id looked up at the top level of the resource tree; the two constants below
// are the fixed part's signature and its size in bytes.
constexpr quint32 kRtVersion = 16;
constexpr quint32 kFixedSignature = 0xFEEF04BD;
constexpr int kFixedInfoSize = 52;

// Bounds-checked little-endian reads over a byte range.
class Bytes {
public:
    Bytes(const uchar *data, qint64 size) : m_data(data), m_size(size) {}

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 count) const
    {
        // Written as count <= size - offset so that offset + count can't overflow; with size 12,
        // offset 10 and count 4, the check is 4 <= 2 and fails.
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    bool u16(qint64 offset, quint16 &value) const
    {
        if (!has(offset, 2))
            return false;
        // Little-endian: the bytes 0x34, 0x12 give 0x1234.
        value = quint16(m_data[offset] | (m_data[offset + 1] << 8));
        return true;
    }
    bool u32(qint64 offset, quint32 &value) const
    {
        quint16 lo = 0, hi = 0;
        if (!u16(offset, lo) || !u16(offset + 2, hi))
            return false;
        value = quint32(lo) | (quint32(hi) << 16);
        return true;
    }
    QByteArray slice(qint64 offset, qint64 count) const
    {
        // Reads without checking; every caller has already checked the range with has().
        return QByteArray(reinterpret_cast<const char *>(m_data + offset), count);
    }

private:
    const uchar *m_data;
    qint64 m_size;
};

struct Section {
    quint32 virtualAddress, virtualSize, rawSize, rawOffset;
};

// The sections and the resource directory's place, from the PE headers.
struct PeLayout {
    QVector<Section> sections;
    quint32 resourceRva = 0;

    std::optional<qint64> fileOffset(quint32 rva) const
    {
        for (const Section &s : sections) {
            // With virtual address 0x1000, virtual size 0x800, raw size 0x600 and raw offset
            // 0x400, address 0x1200 maps to 0x600, while 0x1700 falls past the raw data and gives
            // no offset.
            const quint32 span = qMax(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && qint64(rva) < qint64(s.virtualAddress) + span) {
                const qint64 delta = qint64(rva) - s.virtualAddress;
                if (delta >= s.rawSize)
                    return std::nullopt;  // in the zero-filled tail: not in the file
                return qint64(s.rawOffset) + delta;
            }
        }
        return std::nullopt;
    }
};

std::optional<PeLayout> readLayout(const Bytes &b)
{
    quint16 mz = 0;
    quint32 peOffset = 0, signature = 0;
    // The DOS header's signature is checked first; the u32 at 0x3C gives the offset of the PE
    // signature.
    if (!b.u16(0, mz) || mz != 0x5A4D || !b.u32(0x3C, peOffset))
        return std::nullopt;
    if (!b.u32(peOffset, signature) || signature != 0x00004550)
        return std::nullopt;
    // The COFF header follows the 4-byte PE signature, with the section count at +2 and the
    // optional header's size at +16; the optional header starts 20 bytes in.
    const qint64 coff = qint64(peOffset) + 4;
    quint16 sectionCount = 0, optionalSize = 0, magic = 0;
    if (!b.u16(coff + 2, sectionCount) || !b.u16(coff + 16, optionalSize))
        return std::nullopt;
    const qint64 optional = coff + 20;
    if (!b.u16(optional, magic))
        return std::nullopt;
    // PE32 and PE32+ differ only in where the data directories begin.
    const qint64 dirCountAt = magic == 0x10B ? 92 : magic == 0x20B ? 108 : -1;
    quint32 dirCount = 0;
    // At least three data directories are needed because the resource directory is the third.
    if (dirCountAt < 0 || !b.u32(optional + dirCountAt, dirCount) || dirCount < 3)
        return std::nullopt;
    // Past the directory count (4 bytes) come the directories, 8 bytes each, so index 2 starts 16
    // bytes further on; it must also fit inside the declared optional header.
    const qint64 resourceDir = optional + dirCountAt + 4 + 2 * 8;
    if (resourceDir + 8 > optional + optionalSize)
        return std::nullopt;
    PeLayout layout;
    if (!b.u32(resourceDir, layout.resourceRva) || layout.resourceRva == 0)
        return std::nullopt;
    const qint64 table = optional + optionalSize;
    // The section table directly follows the optional header at 40 bytes per entry; checking the
    // whole table at once lets the field reads below go unchecked.
    if (!b.has(table, qint64(sectionCount) * 40))
        return std::nullopt;
    for (int i = 0; i < sectionCount; ++i) {
        const qint64 s = table + qint64(i) * 40;
        Section sec{};
        b.u32(s + 8, sec.virtualSize);
        b.u32(s + 12, sec.virtualAddress);
        b.u32(s + 16, sec.rawSize);
        b.u32(s + 20, sec.rawOffset);
        layout.sections << sec;
    }
    return layout;
}

// One step down the resource tree: the entry with the given id, or the first entry when id is
// empty. Returns the entry's offset field (relative to the resource directory).
std::optional<quint32> resourceEntry(const Bytes &b, qint64 base, qint64 dir,
                                     std::optional<quint32> id, bool wantDirectory)
{
    // A resource directory has a 16-byte header, with the counts of named and id entries at 12 and
    // 14, followed by 8-byte entries.
    quint16 named = 0, ids = 0;
    if (!b.u16(base + dir + 12, named) || !b.u16(base + dir + 14, ids))
        return std::nullopt;
    const int count = named + ids;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = base + dir + 16 + qint64(i) * 8;
        quint32 name = 0, target = 0;
        if (!b.u32(entry, name) || !b.u32(entry + 4, target))
            return std::nullopt;
        if (id && name != *id)
            continue;
        // The target's high bit marks a subdirectory; an entry of the wrong kind ends the walk
        // rather than being skipped.
        if (bool(target & 0x80000000u) != wantDirectory)
            return std::nullopt;
        return target & 0x7FFFFFFFu;
    }
    return std::nullopt;
}

std::optional<QByteArray> versionBlock(const Bytes &b)
{
    const std::optional<PeLayout> layout = readLayout(b);
    if (!layout)
        return std::nullopt;
    const std::optional<qint64> base = layout->fileOffset(layout->resourceRva);
    if (!base)
        return std::nullopt;
    // Three levels: the version type, then its first name, then its first language, which must be
    // a data entry holding the data's address and size.
    const auto types = resourceEntry(b, *base, 0, kRtVersion, true);
    const auto names = types ? resourceEntry(b, *base, *types, std::nullopt, true) : std::nullopt;
    const auto langs = names ? resourceEntry(b, *base, *names, std::nullopt, false) : std::nullopt;
    quint32 dataRva = 0, dataSize = 0;
    if (!langs || !b.u32(*base + *langs, dataRva) || !b.u32(*base + *langs + 4, dataSize))
        return std::nullopt;
    // The data entry holds an image address rather than a directory offset, so it goes through
    // fileOffset again.
    const std::optional<qint64> data = layout->fileOffset(dataRva);
    if (!data || !b.has(*data, dataSize) || dataSize == 0)
        return std::nullopt;
    return b.slice(*data, dataSize);
}

// One node of the version block: length, value length, type, key, value and children.
struct Node {
    // Offsets into the block; end is start plus the node's own length field.
    qint64 start = 0, end = 0;
    quint16 valueLength = 0, type = 0;
    QString key;
    qint64 valueStart = 0, valueEnd = 0;  // clamped to the node
    qint64 childrenStart = 0;
};

// 13 becomes 16, and 16 stays 16.
qint64 align4(qint64 offset) { return (offset + 3) & ~qint64(3); }

std::optional<Node> readNode(const Bytes &b, qint64 offset, qint64 limit)
{
    quint16 length = 0;
    Node n;
    // A node starts with three u16 fields (length, value length, type), followed by a
    // zero-terminated UTF-16 key.
    if (!b.u16(offset, length) || !b.u16(offset + 2, n.valueLength) || !b.u16(offset + 4, n.type))
        return std::nullopt;
    if (length < 6 || offset + length > limit)
        return std::nullopt;
    n.start = offset;
    n.end = offset + length;
    qint64 p = offset + 6;
    for (;; p += 2) {
        quint16 unit = 0;
        // A key that runs past the node's end without its terminator makes the node unreadable.
        if (p + 2 > n.end || !b.u16(p, unit))
            return std::nullopt;
        if (unit == 0)
            break;
        n.key += QChar(unit);
    }
    // For the key VS_VERSION_INFO at offset 0, the terminator sits at 36, so the value starts at
    // align4(38) = 40.
    n.valueStart = qMin(align4(p + 2), n.end);
    // Type 1 marks text, whose length counts 16-bit units: a value length of 5 spans 10 bytes.
    const qint64 valueBytes = n.type == 1 ? qint64(n.valueLength) * 2 : n.valueLength;
    n.valueEnd = qMin(n.valueStart + valueBytes, n.end);
    n.childrenStart = qMin(align4(n.valueStart + valueBytes), n.end);
    return n;
}

QVector<Node> children(const Bytes &b, const Node &parent)
{
    QVector<Node> result;
    qint64 p = parent.childrenStart;
    // Every node is at least 6 bytes long, so the walk always moves forward.
    while (p + 6 <= parent.end) {
        const std::optional<Node> child = readNode(b, p, parent.end);
        if (!child)
            break;
        result << *child;
        p = align4(child->end);
    }
    return result;
}

QString textValue(const Bytes &b, const Node &n)
{
    QString text;
    if (n.valueLength == 0)
        return text;
    // Reads up to the first zero unit or the node's end, whichever comes first.
    for (qint64 p = n.valueStart; p + 2 <= n.end; p += 2) {
        quint16 unit = 0;
        b.u16(p, unit);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

std::optional<FixedFileInfo> readFixedInfo(const Bytes &b, const Node &root)
{
    quint32 signature = 0;
    // The signature sits at offset 0, and the value must hold the whole 52-byte structure.
    if (root.valueEnd - root.valueStart < kFixedInfoSize || !b.u32(root.valueStart, signature)
        || signature != kFixedSignature)
        return std::nullopt;
    FixedFileInfo f;
    const qint64 v = root.valueStart;
    // Offsets 4, 24 and 40 onwards are not kept.
    b.u32(v + 8, f.fileVersionMS);
    b.u32(v + 12, f.fileVersionLS);
    b.u32(v + 16, f.productVersionMS);
    b.u32(v + 20, f.productVersionLS);
    b.u32(v + 28, f.fileFlags);
    b.u32(v + 32, f.fileOS);
    b.u32(v + 36, f.fileType);
    return f;
}

}  // namespace

PeVersionInfo::Status PeVersionInfo::readFile(const QString &fileName, PeVersionInfo &info)
{
    QFile file(fileName);
    // A missing, unreadable or empty file counts as having no version.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return Status::NoVersion;
    if (const uchar *mapped = file.map(0, file.size())) {
        const Bytes bytes(mapped, file.size());
        const std::optional<QByteArray> block = versionBlock(bytes);
        file.unmap(const_cast<uchar *>(mapped));
        // The block is a copy made by slice, so it stays valid after the unmap above.
        return block ? parseBlock(*block, info) : Status::NoVersion;
    }
    // When mapping fails, the whole file is read into memory instead.
    return readImage(file.readAll(), info);
}

PeVersionInfo::Status PeVersionInfo::readImage(const QByteArray &image, PeVersionInfo &info)
{
    const Bytes bytes(reinterpret_cast<const uchar *>(image.constData()), image.size());
    const std::optional<QByteArray> block = versionBlock(bytes);
    return block ? parseBlock(*block, info) : Status::NoVersion;
}

PeVersionInfo::Status PeVersionInfo::parseBlock(const QByteArray &block, PeVersionInfo &info)
{
    // Cleared first so that a failed parse leaves no data from an earlier file.
    info = PeVersionInfo();
    const Bytes b(reinterpret_cast<const uchar *>(block.constData()), block.size());
    const std::optional<Node> root = readNode(b, 0, b.size());
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return Status::Unreadable;
    info.m_fixed = readFixedInfo(b, *root);
    for (const Node &part : children(b, *root)) {
        if (part.key.compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const Node &table : children(b, part)) {
                // Stored in lower case as "table\key": table 041D04B0 with value FileDescription
                // gives "041d04b0\filedescription"; a repeated key keeps the later value.
                for (const Node &value : children(b, table))
                    info.m_strings.insert(table.key.toLower() + QLatin1Char('\\')
                                              + value.key.toLower(),
                                          textValue(b, value));
            }
        } else if (part.key.compare(QLatin1String("VarFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const Node &var : children(b, part)) {
                if (var.key.compare(QLatin1String("Translation"), Qt::CaseInsensitive) != 0)
                    continue;
                // Each 4 bytes hold a language and a code page; a trailing part shorter than 4
                // bytes is ignored.
                for (qint64 p = var.valueStart; p + 4 <= var.valueEnd; p += 4) {
                    VersionTranslation t;
                    b.u16(p, t.language);
                    b.u16(p + 2, t.codePage);
                    info.m_translations << t;
                }
            }
        }
    }
    return Status::Ok;
}

std::optional<QString> PeVersionInfo::stringValue(const QString &path) const
{
    // "\StringFileInfo\041D04B0\ProductName" becomes the lookup key "041d04b0\productname"; any
    // other leading part gives no value.
    QString key = path.toLower();
    if (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    const QString prefix = QStringLiteral("stringfileinfo\\");
    if (!key.startsWith(prefix))
        return std::nullopt;
    const auto it = m_strings.constFind(key.mid(prefix.size()));
    if (it == m_strings.constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace vimo
