// The number-to-text form: the general decimal form with at most 14
// significant digits, written without the C library's printf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "lua/text.h"

namespace zolk::test {
namespace {

std::string form(double v) {
  char buf[lua::kNumberTextSize];
  std::size_t n = lua::number_to_text(v, buf);
  // The returned length must match the terminated text, which also rules out a zero byte inside
  // it.
  EXPECT_EQ(std::strlen(buf), n);
  return std::string(buf, n);
}

std::string printf_form(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

TEST(NumberText, KnownForms) {
  // 1e14 needs 15 digits and switches to the exponent form, while 99999999999999 has 14 and stays
  // plain. 0.1 + 0.2 loses its error, which lies past the 14th digit.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {3, "3"},           {0.5, "0.5"},     {1.0 / 3, "0.33333333333333"}, {1e15, "1e+15"}, {1e-5, "1e-05"},
      {0, "0"},           {-0.0, "-0"},     {-7, "-7"},                    {1e14, "1e+14"}, {99999999999999, "99999999999999"},
      {-99999999999999, "-99999999999999"}, {0.1 + 0.2, "0.3"},            {123456.5, "123456.5"},
      {HUGE_VAL, "inf"},  {-HUGE_VAL, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(form(c.v), c.text) << c.v;
}

TEST(NumberText, MatchesThePrintfForm) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<long long> whole(-200000000000000LL, 200000000000000LL);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t b = bits(rng);
    double v;
    std::memcpy(&v, &b, sizeof v);
    // NaN is skipped because its printf text varies between libraries.
    if (std::isnan(v)) continue;
    ASSERT_EQ(form(v), printf_form(v)) << i;
    // The range of 2e14 either side of zero covers both sides of the switch at 1e14.
    double w = static_cast<double>(whole(rng));
    ASSERT_EQ(form(w), printf_form(w)) << w;
    // Dividing by 1024 is exact here, so f has up to ten binary places.
    double f = w / 1024;
    ASSERT_EQ(form(f), printf_form(f)) << f;
  }
  EXPECT_EQ(form(std::numeric_limits<double>::denorm_min()), printf_form(std::numeric_limits<double>::denorm_min()));
  EXPECT_EQ(form(std::numeric_limits<double>::max()), printf_form(std::numeric_limits<double>::max()));
}

}  // namespace
}  // namespace zolk::test
