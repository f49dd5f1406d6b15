// What the plain bench programs share: a clock, and the one line a figure is printed on for figures.py.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace bench {

inline int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void sample(const char* name, double value)
{
    std::printf("sample %s %.6f\n", name, value);
}

} // namespace bench
