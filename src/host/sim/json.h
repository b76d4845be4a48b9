// The trace's JSON form of values, fixed so the same run writes the same bytes:
//   nil -> null; whole numbers below 2^53 -> integers, other numbers "%.17g"
//   (NaN and infinities, which JSON lacks, as "$nan", "$inf", "$-inf");
//   UTF-8 texts -> strings, other texts -> {"$bytes": base64};
//   lists -> arrays, other tables -> objects with keys sorted bytewise;
//   tables past depth 8 -> "$deep", a table inside itself -> "$cycle",
//   functions, userdata, threads -> "$function", "$userdata", "$thread".
#pragma once
#include <string>
#include <string_view>

#include "host/sim/value.h"

namespace zolk::sim {

inline constexpr int kTraceDepth = 8;
// Texts longer than this are traced as {"$long": length}.
inline constexpr std::size_t kTraceTextLimit = 65536;

void json_value(std::string& out, const Value& v, int depth = 1);
void json_string(std::string& out, std::string_view s);  // s must be UTF-8
void json_number(std::string& out, double d);
bool is_utf8(std::string_view s);
void base64(std::string& out, std::string_view s);

}  // namespace zolk::sim
