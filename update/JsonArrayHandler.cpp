#include "update/JsonArrayHandler.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/ui/ImageComboBox.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

QString TextMember(const nlohmann::json &AObject, const char *AName)
{
    return QString::fromStdString(AObject.at(AName).get<std::string>());
}

// The image index of an entry; a number that is no int (out of its range, or with a fraction)
// shows no picture. Other JSON types raise the JSON error like every member of the wrong type.
int ImageIndexMember(const nlohmann::json &AObject)
{
    constexpr int CNoPicture = -1;
    const nlohmann::json &value = AObject.at("ImgIdx");
    if (value.is_number_unsigned())
        return std::in_range<int>(value.get<std::uint64_t>()) ? int(value.get<std::uint64_t>()) : CNoPicture;
    if (value.is_number_integer())
        return std::in_range<int>(value.get<std::int64_t>()) ? int(value.get<std::int64_t>()) : CNoPicture;
    if (value.is_number_float()) {
        // Compared as doubles before any conversion: converting a double outside int is undefined.
        const double number = value.get<double>();
        const bool whole = std::trunc(number) == number;
        return whole && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                   ? int(number)
                   : CNoPicture;
    }
    // Not a number: the JSON type error (a plain conversion would take true for 1).
    return int(value.get_ref<const nlohmann::json::number_integer_t &>());
}

const QString &ListItem(const QStringList &AList, int AIndex)
{
    if (AIndex < 0 || AIndex >= AList.size())
        throw vimo::Exception(vimo::Format("List index out of bounds (%d)", AIndex));
    return AList.at(AIndex);
}

}  // namespace

void TJsonArrayHandler::SetJSonString(const QString &AValue)
{
    const nlohmann::json parsed = nlohmann::json::parse(AValue.toStdString(), nullptr, false);
    if (!parsed.is_array())
        throw vimo::Exception(QStringLiteral("Invalid class typecast"));
    for (const nlohmann::json &element : parsed) {
        try {
            HandleArrayValue(element);
        } catch (const nlohmann::json::exception &e) {
            throw vimo::Exception(QString::fromStdString(e.what()));
        }
    }
}

TJsonRadioGroupHelper::TJsonRadioGroupHelper(vimo::ImageComboBox *ARadioGroup)
    : FComboBox(ARadioGroup)
{
}

void TJsonRadioGroupHelper::HandleArrayValue(const nlohmann::json &AValue)
{
    const QString url = TextMember(AValue, "URL");
    if (url.isEmpty())
        return;
    const QString caption = TextMember(AValue, "Caption");
    const int imageIndex = ImageIndexMember(AValue);
    const QString params = TextMember(AValue, "CommandLineParams");
    // Every member is read before anything is added, so a faulty element leaves no half entry.
    FURLList.append(url);
    FParamList.append(params);
    FComboBox->addImageItem(caption, imageIndex, FURLList.size() - 1);
}

QString TJsonRadioGroupHelper::GetUrl(int ATag) const
{
    return ListItem(FURLList, ATag);
}

QString TJsonRadioGroupHelper::GetCommandLineParams(int ATag) const
{
    return ListItem(FParamList, ATag);
}
