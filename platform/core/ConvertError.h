#pragma once

#include "platform/core/Exception.h"

namespace vimo {

// A text that is not the number, date or code it should be. Raised by the conversions of text to
// values, never written over with a guess.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A number that does not fit the range of the value it is read into.
class EIntOverflow : public Exception {
public:
    EIntOverflow();
};

}  // namespace vimo
