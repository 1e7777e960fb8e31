// Arithmetic and range checks of the administration programs: a failed
// check is a program error raised where the check stands, so the exit
// report's address tells the places apart.
#pragma once
#include <concepts>
#include <limits>

#include "admin/program.h"

namespace qb::admin {

// a / b; division by zero is run-time error 200.
template <std::integral T>
T checked_divide(T a, T b, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    if (b == 0) program_error(kErrDivision, file, line);
    if constexpr (std::signed_integral<T>)
        if (a == std::numeric_limits<T>::min() && b == -1) program_error(kErrOverflow, file, line);
    return static_cast<T>(a / b);  // short operands are promoted to int
}

// a + b; a result out of the type's range is run-time error 215.
template <std::integral T>
T checked_add(T a, T b, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    T sum;
    if (__builtin_add_overflow(a, b, &sum)) program_error(kErrOverflow, file, line);
    return sum;
}

// A value outside [low, high] is run-time error 201.
template <std::integral T>
T range_checked(T value, T low, T high, const char* file = __builtin_FILE(),
                unsigned line = __builtin_LINE()) {
    if (value < low || value > high) program_error(kErrRange, file, line);
    return value;
}

}  // namespace qb::admin
