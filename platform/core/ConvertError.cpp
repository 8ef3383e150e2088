/*
 * Gives EIntOverflow its one fixed message; it takes no text of its own.
 */
#include "platform/core/ConvertError.h"

namespace vimo {

EIntOverflow::EIntOverflow() : Exception(QStringLiteral("Heltalsspill")) {}

}  // namespace vimo
