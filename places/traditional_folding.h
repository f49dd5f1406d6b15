// Traditional characters folded to simplified ones (廣東 → 广东), for values typed on systems that write
// them.
#pragma once

#include <string>
#include <string_view>

namespace places {

// The UTF-8 text with traditional characters as simplified ones, by OpenCC's t2s conversion; the text as
// it is when OpenCC cannot convert it. OpenCC folds some simplified names too (乾县 → 干县), so a value is
// looked for as typed first and folded only when that finds nothing. Safe from any thread.
std::string foldTraditional(std::string_view utf8);

// False when OpenCC's conversion could not be opened: values are then looked for as typed only.
bool canFoldTraditional();

} // namespace places
