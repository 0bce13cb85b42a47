#include <gtest/gtest.h>

#include "state/WholeNumber.h"

namespace kinemo {
namespace {

// The one reading of whole numbers that the position boxes and the settings boxes share.
TEST(WholeNumber, SixteenBitNumbersWithSignAndBlanksAroundThem) {
    const struct {
        const char* text;
        int value;
    } good[] = {{"0", 0},           {"-0", 0},           {"3", 3},
                {"+7", 7},          {" 12 ", 12},        {"\t-3\t", -3},
                {"007", 7},         {"32767", 32767},    {"-32768", -32768},
                {"0032767", 32767}, {"000032767", 32767}};
    for (const auto& c : good) {
        const auto v = wholeNumber16(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    for (const char* text :
         {"", " ", "+", "-", "--1", "- 5", "1 2", "1.5", "1,5", "0x10", "1e3", "abc", "12a",
          "32768", "-32769", "99999999999999999999", "\xD9\xA3" /* Arabic-Indic three */, "3\n"})
        EXPECT_FALSE(wholeNumber16(text).has_value()) << text;
}

}  // namespace
}  // namespace kinemo
