// The computer paddle's acceleration as read from the command line.
#include <gtest/gtest.h>

#include <climits>

#include "sdl-vexa.h"

namespace {

struct argument_case {
    const char *text;
    int expected;
};

// Every argument vector ends in a null pointer, as a real argv does, so
// that reading past the arguments crashes here as it would in the game.
class AccelerationArgument : public testing::TestWithParam<argument_case> {};

TEST_P(AccelerationArgument, IsReadAsAtoiReadsButSaturates) {
    const char *const argv[] = {"sdl-vexa", GetParam().text, nullptr};
    EXPECT_EQ(acceleration_from_args(2, argv), GetParam().expected) << "argument \"" << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AccelerationArgument,
    testing::Values(argument_case{"12", 12}, argument_case{"-4", -4}, argument_case{"+3", 3},
                    argument_case{" \t 7", 7}, argument_case{"8abc", 8}, argument_case{"0x10", 5},
                    argument_case{"0", 5}, argument_case{"-0", 5}, argument_case{"abc", 5},
                    argument_case{"", 5}, argument_case{"- 3", 5},
                    argument_case{"2147483647", INT_MAX}, argument_case{"-2147483648", INT_MIN},
                    argument_case{"2147483648", INT_MAX}, argument_case{"-2147483649", INT_MIN},
                    argument_case{"5000000000", INT_MAX}, argument_case{"-5000000000", INT_MIN},
                    argument_case{"99999999999999999999999999", INT_MAX},
                    argument_case{"-99999999999999999999999999", INT_MIN}));

TEST(AccelerationArguments, NoArgumentGivesTheDefaultAndOnlyTheFirstCounts) {
    const char *const alone[] = {"sdl-vexa", nullptr};
    EXPECT_EQ(acceleration_from_args(1, alone), 5);
    const char *const two[] = {"sdl-vexa", "9", "3", nullptr};
    EXPECT_EQ(acceleration_from_args(3, two), 9);
}

}  // namespace
