// Query values for the service's URL: the UTF-8 form of a GB 2312 or GBK text, every byte as %XX.
#pragma once

#include "query/text.h"

namespace query {

// GB 2312 where the whole value is GB 2312, else GBK; the empty text when the value is empty or neither
// converts it whole.
Text percentEncode(const Text& text);

} // namespace query
