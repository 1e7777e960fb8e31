#include "admin/checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "admin/tests/capture.h"

namespace qb::admin {
namespace {

using testing::error_code;

TEST(Checks, FailuresAreProgramErrorsWithTheirNumbers) {
    constexpr auto kMin = std::numeric_limits<std::int16_t>::min();
    struct Case {
        int (*check)();
        int code;  // -1: no error
    };
    const Case cases[] = {
        {[] { return checked_divide(7, 2) == 3 ? 0 : 1; }, -1},
        {[] { return checked_divide(7, 0); }, kErrDivision},
        {[] { return static_cast<int>(checked_divide<std::int16_t>(kMin, -1)); }, kErrOverflow},
        {[] { return static_cast<int>(checked_add<std::int16_t>(32767, 1)); }, kErrOverflow},
        {[] { return static_cast<int>(checked_add<std::uint8_t>(200, 55)); }, -1},
        {[] { return range_checked(101, 1, 100); }, kErrRange},
        {[] { return range_checked(100, 1, 100); }, -1},
        {[] { return range_checked(0, 1, 100); }, kErrRange},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(error_code([&] { cases[i].check(); }), cases[i].code) << i;
}

TEST(Checks, TheAddressIsWhereTheCheckStands) {
    std::uint32_t first = 0, second = 0;
    try {
        checked_divide(1, 0);
    } catch (const ProgramError& e) {
        first = e.address;
    }
    try {
        checked_divide(2, 0);
    } catch (const ProgramError& e) {
        second = e.address;
    }
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first >> 16, second >> 16);  // one file, two lines
}

}  // namespace
}  // namespace qb::admin
