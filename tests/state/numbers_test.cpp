#include "state/Numbers.h"

#include <gtest/gtest.h>

using namespace lumi;

TEST(Numbers, NumericValueReadsTheLeadingNumber)
{
    const struct {
        const char* text;
        double value;
    } table[] = {{"24", 24},   {"  8 faders", 8}, {"12.5", 12.5}, {"-5", -5},  {".5", 0.5},  {"5.", 5},
                 {"abc", 0},   {"", 0},           {" ", 0},       {"1e2", 100}, {"3e", 3},    {"0.4", 0.4},
                 {"+7x", 7},   {"-", 0},          {".", 0},       {"1,5", 1},   {"\t3", 0}};
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(numericValue(QString::fromUtf8(row.text)), row.value) << '"' << row.text << '"';
}

TEST(Numbers, NearestGoesToEvenOnHalves)
{
    EXPECT_EQ(nearest(2.5), 2);
    EXPECT_EQ(nearest(3.5), 4);
    EXPECT_EQ(nearest(12.5), 12);
    EXPECT_EQ(nearest(-2.5), -2);
    EXPECT_EQ(nearest(2.6), 3);
    EXPECT_EQ(toInt16(1e9), 32767);
    EXPECT_EQ(toInt32(-1e12), INT32_MIN);
}

TEST(Numbers, TextForms)
{
    EXPECT_EQ(signedText(16), " 16");
    EXPECT_EQ(signedText(0.5), " .5");
    EXPECT_EQ(signedText(-0.5), "-.5");
    EXPECT_EQ(signedText(0), " 0");
    EXPECT_EQ(plainText(5.5), "5.5");
    EXPECT_EQ(plainText(0.5), "0.5");
    EXPECT_EQ(plainText(16), "16");
}
