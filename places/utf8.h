// Whether bytes are UTF-8, strictly: what the service reads and what it hands to OpenCC must be.
#pragma once

#include <string_view>

namespace places {

// Well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace places
