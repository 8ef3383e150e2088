#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vimo {

// The text of a Windows ini file held in memory, read and written by the Windows rules:
// section and key names are compared without regard to case (for every letter, not only the
// ASCII ones), blanks around names and values are ignored, and when a key occurs twice in a
// section the first one counts. Lines end at CR, LF or both; a line starting with ';' is a
// comment; lines before the first section belong to no section.
class IniText {
public:
    IniText();
    ~IniText();
    IniText(const IniText &) = delete;
    IniText &operator=(const IniText &) = delete;

    // Replaces the content by the text. False when it cannot be held (out of memory).
    bool load(const QString &text);
    // The text to store: "key=value" lines, LF line ends, no byte-order mark.
    QString text() const;

    // The first value of the key; none when the section or the key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // The keys of a section in the order they first appear, each once.
    QStringList keys(const QString &section) const;
    // How many sections the text holds.
    int sectionCount() const;

    // Writes the value, replacing every occurrence of the key; makes the section when needed.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes the section with all its keys.
    void removeSection(const QString &section);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

}  // namespace vimo
