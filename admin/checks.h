// Arithmetic and range checks of the administration programs: a failed
// check is a program error raised where the check stands, so the exit
// report's address tells the places apart.
#pragma once
#include <concepts>
#include <limits>
#include <source_location>

#include "admin/program.h"

namespace qb::admin {

// a / b; division by zero is run-time error 200.
template <std::integral T>
T checked_divide(T a, T b, std::source_location where = std::source_location::current()) {
    if (b == 0) program_error(kErrDivision, where);
    if constexpr (std::signed_integral<T>)
        if (a == std::numeric_limits<T>::min() && b == -1) program_error(kErrOverflow, where);
    return a / b;
}

// a + b; a result out of the type's range is run-time error 215.
template <std::integral T>
T checked_add(T a, T b, std::source_location where = std::source_location::current()) {
    T sum;
    if (__builtin_add_overflow(a, b, &sum)) program_error(kErrOverflow, where);
    return sum;
}

// A value outside [low, high] is run-time error 201.
template <std::integral T>
T range_checked(T value, T low, T high,
                std::source_location where = std::source_location::current()) {
    if (value < low || value > high) program_error(kErrRange, where);
    return value;
}

}  // namespace qb::admin
