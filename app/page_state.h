// The page counters that the window, its paging buttons and its label share, on the GUI thread.
#pragma once

#include <cstdint>

struct PageState
{
    int32_t currentPage = 0;
    int32_t totalPages = 0; // 0 while no count is known
};
