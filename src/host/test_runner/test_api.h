// The test API a content test file sees:
//   test(name, fn)            declares a test (run after the file's top level)
//   test.skip(name, fn)       declares a test that is reported as skipped
//   test.log()                the log lines of the running test, as a list
//   test.errors()             the errors handlers raised in the engine since
//                             the last look; taking them keeps them from
//                             failing the test
//   expect(v).to_be(x)        the same value (raw equality)
//   expect(v).to_equal(t)     equal contents, recursively
//   expect(v).to_be_nil()
//   expect(v).to_contain(x)   a text holding x, or a list holding a value equal to x
//   expect(fn).to_fail([p])   fn() raises an error whose message holds the text
//                             p or matches the pattern p; answers the message
// The expectation's methods take `.` or `:`. A failed expectation raises an
// error at the line that made it.
#pragma once
#include "host/test_runner/context.h"

namespace zolk::test_runner {

// Sets the globals test and expect and package.loaded["zolk.test"]. Raises
// on allocation failure (call under protection).
void install_test_api(lua_State* L, FileContext* ctx);

// Whether the error value at idx was raised by a failed expectation (it then
// needs no traceback).
bool is_expectation_failure(lua_State* L, int idx);

// Pushes the text of an error value: a text as it is, TryAndCatchException's
// table form by its `_string`, anything else by its form.
void push_error_text(lua_State* L, int idx);

// test.log() and test.errors(), shared with the sim driver (upvalue 1: the
// file context).
int test_log(lua_State* L);
int test_errors(lua_State* L);

}  // namespace zolk::test_runner
