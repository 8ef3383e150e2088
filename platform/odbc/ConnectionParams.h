#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vimo {

// The parameters of a connection: an ordered list of name=value lines whose names compare
// without regard to letter case, as Windows-born settings expect ("Server" = "SERVER").
class ConnectionParams {
public:
    ConnectionParams() = default;
    // Lines "name=value"; a line without "=" is a name with an empty value and is skipped.
    static ConnectionParams fromStrings(const QStringList &lines);

    bool contains(const QString &name) const;
    QString value(const QString &name) const;
    // Replaces the line of that name (the name then reads as given here) or appends one;
    // an empty value removes the line.
    void setValue(const QString &name, const QString &value);
    void remove(const QString &name);
    void clear() { FItems.clear(); }

    bool isEmpty() const { return FItems.isEmpty(); }
    int count() const { return int(FItems.size()); }
    QString nameAt(int index) const { return FItems.at(index).first; }
    QString valueAt(int index) const { return FItems.at(index).second; }
    QStringList names() const;
    QStringList toStrings() const;

    // This list with every line of `overrides` set on top of it.
    ConnectionParams mergedWith(const ConnectionParams &overrides) const;

    bool operator==(const ConnectionParams &other) const = default;

private:
    int indexOf(const QString &name) const;

    QVector<QPair<QString, QString>> FItems;
};

}  // namespace vimo
