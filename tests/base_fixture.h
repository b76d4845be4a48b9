// The recording glue with a graphic view V over base ID 3 4, a target table T
// over 7 8, and helpers that run one operation and compare what it sent.
#pragma once
#include <string>
#include <vector>

#include "recording_glue.h"

namespace zolk::test {

// One call with the glue present: what it sends, returns and logs.
struct GlueRow {
  const char* setup;  // Lua run before the call ("" for none)
  const char* call;
  std::vector<std::string> calls;  // "$(expression)" stands for the expression's value
  const char* results;             // as BaseOps::results gives them
  std::vector<std::string> log;
};

class BaseOps : public RecordingGlue {
 protected:
  void SetUp() override;

  // Runs each row and compares the glue calls, results and log lines.
  void check_rows(const std::vector<GlueRow>& rows);

  // Runs `call`, which must not raise, and answers its results as
  // "<count>: <value>, ..." ("0" for none; tables as "table").
  std::string results(const std::string& call);

  // Replaces each "$(expression)" by the text of the expression's value, so
  // expected texts can name engine constants.
  std::string expand(const std::string& text);
  std::vector<std::string> expand(const std::vector<std::string>& texts);
};

}  // namespace zolk::test
