#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

namespace vimo {

// An icon made of picture files, one per size, that reads its files only when the icon is first
// drawn. Qt's own file icons decode every file when the icon is made, which at start-up costs
// time for pictures that a hidden tab may never show.
class LazyIconEngine : public QIconEngine {
public:
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override { return QStringLiteral("vimo.lazy"); }
    bool isNull() override { return FFiles.isEmpty(); }

    // An icon of these files (each with the size it holds), read on first use.
    static QIcon icon(const QList<QPair<QString, QSize>> &files);

private:
    const QIcon &loaded();

    QList<QPair<QString, QSize>> FFiles;
    QIcon FLoaded;
    bool FIsLoaded = false;
};

}  // namespace vimo
