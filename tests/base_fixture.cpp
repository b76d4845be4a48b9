/*
 * Turns rows of Lua text into checks on the recording glue. check_rows runs each row's setup,
 * evaluates its call through results, then compares the recorded glue calls and the log lines. The
 * globals V, T and SHOW that SetUp defines must exist first, since results wraps each call in
 * SHOW.
 */
#include "base_fixture.h"

namespace zolk::test {

void BaseOps::SetUp() {
  RecordingGlue::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so it has to be tested
  // here.
  if (HasFatalFailure()) return;
  ok(R"(
    V = ZOLK._SetClassToInstance({ _baseID = { 3, 4 } }, nil, ZOLK.Graphic)
    T = { _baseID = { 7, 8 } }
    function SHOW(...)
      local t = table.pack(...)
      local s = {}
      for i = 1, t.n do s[i] = type(t[i]) == "table" and "table" or tostring(t[i]) end
      return t.n == 0 and "0" or t.n .. ": " .. table.concat(s, ", ")
    end
  )");
}

void BaseOps::check_rows(const std::vector<GlueRow>& rows) {
  for (const GlueRow& r : rows) {
    if (*r.setup) ok(r.setup);
    // This runs the call. calls() and log() empty what they read, so a row also sees what its own
    // setup sent.
    EXPECT_EQ(results(r.call), r.results) << r.call;
    EXPECT_EQ(calls(), expand(r.calls)) << r.call;
    EXPECT_EQ(log(), r.log) << r.call;
  }
}

std::string BaseOps::results(const std::string& call) {
  std::string err = run("R_ = SHOW(" + call + ")");
  EXPECT_EQ(err, "") << call;
  return err.empty() ? eval("R_") : "raised";
}

std::string BaseOps::expand(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = text.find("$(", i);
    if (at == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, at - i);
    std::size_t j = at + 2;
    // Counting depth lets an expression hold parentheses: in "$(f(1))" depth goes 1, 2, 1, 0,
    // which leaves "f(1)" to evaluate.
    for (int depth = 1; j < text.size(); ++j) {
      if (text[j] == '(') ++depth;
      if (text[j] == ')' && --depth == 0) break;
    }
    out += eval(text.substr(at + 2, j - at - 2));
    i = j + 1;
  }
  return out;
}

std::vector<std::string> BaseOps::expand(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(expand(t));
  return out;
}

}  // namespace zolk::test
