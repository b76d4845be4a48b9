// How the test API shows and compares values: a short one-line form for
// failure messages, and the deep equality of expect(v).to_equal(t). Both
// read tables raw, so no metamethod of a tested value runs, and both end on
// cycles. Keys are shown sorted, so a message never depends on `pairs` order.
#pragma once
#include "lua/api.h"

namespace zolk::test_runner {

// Pushes the form of the value at idx: nil, true, 3, 0.5, "text" (quoted,
// escaped, cut after 200 bytes), {1, 2, key = "v", [3.5] = true} (at most 3
// levels and 20 entries a table), instance(5 1) for instance views,
// function, userdata.
void push_value_form(lua_State* L, int idx);

// Compares the values at a and b. Texts, numbers (1 == 1.0), booleans and
// nil by value; functions and other references by identity; tables by their
// keys and values, recursively, unless they are the same table. A table with
// a metatable equals only a table with the same metatable; instance views
// and protected tables equal only views of the same data.
// When they differ, pushes three values: the path of the first difference
// ("" at the top, else like ".name[3]"), the value found and the value
// expected there (a b order: a is the actual value), and answers false.
// Pushes nothing when they are equal.
bool deep_equal(lua_State* L, int a, int b);

}  // namespace zolk::test_runner
