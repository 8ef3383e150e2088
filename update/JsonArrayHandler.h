#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace vimo {
class ImageComboBox;
}

// Reads a JSON array and hands its elements, in order, to HandleArrayValue.
class TJsonArrayHandler {
public:
    virtual ~TJsonArrayHandler() = default;

    // Parses AValue; a text that is not a JSON array (or no JSON at all) raises the invalid-cast
    // error before any element is handed over. Each call hands over its elements anew.
    void SetJSonString(const QString &AValue);

protected:
    virtual void HandleArrayValue(const nlohmann::json &AValue) = 0;
};

// Fills an image combo box from a link list: an array of objects with the members "URL",
// "Caption", "ImgIdx" and "CommandLineParams". An element with an empty "URL" is skipped; the
// others become entries numbered 0, 1, 2 ... whose number is the item's value and indexes the
// address and parameter lists. A member that is missing or of the wrong type raises the JSON
// error and stops the filling; the entries added before it stay.
class TJsonRadioGroupHelper : public TJsonArrayHandler {
public:
    // ARadioGroup is filled but not owned.
    explicit TJsonRadioGroupHelper(vimo::ImageComboBox *ARadioGroup);

    // The address and the parameters of the entry whose value is ATag; a value outside the
    // lists raises the list-index error.
    QString GetUrl(int ATag) const;
    QString GetCommandLineParams(int ATag) const;

protected:
    void HandleArrayValue(const nlohmann::json &AValue) override;

private:
    QPointer<vimo::ImageComboBox> FComboBox;
    QStringList FURLList;
    QStringList FParamList;
};
