#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Collects the error texts of a multi-step operation under one heading per step, so that the
// operation can go on and hand one readable text to the user at the end. Not thread-safe: each
// owner uses its listing from one thread at a time.
class IVimoErrorListing {
public:
    virtual ~IVimoErrorListing() = default;
    virtual void AddError(const QString &AErrorCaption, const QString &AErrorMessage) = 0;
    virtual void AddMessage(const QString &AErrorMessage) = 0;
    virtual void Clear() = 0;
    virtual QString GetErrorMessage() = 0;
};

class TVimoErrorListing : public IVimoErrorListing {
public:
    TVimoErrorListing() = default;

    void AddError(const QString &AErrorCaption, const QString &AErrorMessage) override;
    void AddMessage(const QString &AErrorMessage) override;
    void Clear() override;
    QString GetErrorMessage() override;

private:
    QStringList FErrorList;
    QString FErrorCaption;
};
