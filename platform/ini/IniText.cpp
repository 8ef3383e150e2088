#include "platform/ini/IniText.h"

#include <QChar>

// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace vimo {

namespace {

// One code point of UTF-8 text; a byte that starts no valid sequence stands for itself, so the
// order stays total for any bytes.
char32_t nextCodePoint(const unsigned char *&p)
{
    const unsigned char lead = *p++;
    int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead < 0x80 || extra == 0)
        return lead;
    char32_t cp = lead & (0x3F >> extra);
    const unsigned char *q = p;
    for (; extra > 0; --extra, ++q) {
        if ((*q & 0xC0) != 0x80)
            return lead;
        cp = (cp << 6) | (*q & 0x3F);
    }
    p = q;
    return cp;
}

}  // namespace

// Windows compares ini names ignoring case for every letter ("Å" equals "å"); SimpleIni's own
// comparison folds only A to Z. Names are UTF-8; each code point is compared case-folded.
struct IniNameLess {
    bool operator()(const char *left, const char *right) const
    {
        auto l = reinterpret_cast<const unsigned char *>(left);
        auto r = reinterpret_cast<const unsigned char *>(right);
        while (*l && *r) {
            const char32_t a = QChar::toCaseFolded(nextCodePoint(l));
            const char32_t b = QChar::toCaseFolded(nextCodePoint(r));
            if (a != b)
                return a < b;
        }
        return *r != 0;
    }
};

using Ini = CSimpleIniTempl<char, IniNameLess, SI_ConvertA<char>>;

struct IniText::Data {
    // UTF-8, several values per key kept (the first is read), no multi-line values.
    Ini ini{true, true, false};
};

namespace {

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

}  // namespace

IniText::IniText() : d(std::make_unique<Data>())
{
    d->ini.SetSpaces(false);  // "key=value" as Windows writes it
}

IniText::~IniText() = default;

bool IniText::load(const QString &text)
{
    d->ini.Reset();
    const QByteArray data = text.toUtf8();
    return d->ini.LoadData(data.constData(), size_t(data.size())) >= 0;
}

QString IniText::text() const
{
    std::string out;
    d->ini.Save(out, false);
    return QString::fromStdString(out);
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const
{
    const char *found = d->ini.GetValue(utf8(section).c_str(), utf8(key).c_str(), nullptr);
    if (!found)
        return std::nullopt;
    return QString::fromUtf8(found);
}

QStringList IniText::keys(const QString &section) const
{
    Ini::TNamesDepend names;
    d->ini.GetAllKeys(utf8(section).c_str(), names);
    names.sort(Ini::Entry::LoadOrder());
    QStringList result;
    for (const auto &name : names)
        result << QString::fromUtf8(name.pItem);
    return result;
}

int IniText::sectionCount() const
{
    Ini::TNamesDepend sections;
    d->ini.GetAllSections(sections);
    return int(sections.size());
}

void IniText::setValue(const QString &section, const QString &key, const QString &value)
{
    d->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), utf8(value).c_str(), nullptr, true);
}

void IniText::removeSection(const QString &section)
{
    d->ini.Delete(utf8(section).c_str(), nullptr);
}

}  // namespace vimo
