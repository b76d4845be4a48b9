// A started state for the property-set tests, with two Lua helpers:
//   show(v)   a value as text: a table as its positions 1..n in order (holes
//             as nil), then its other keys sorted; texts quoted; numbers as
//             tostring writes them (so 1 and 1.0 differ);
//   valid(s)  "valid", or the findings of ZOLK.ValidatePropertySet, one a line.
#pragma once
#include "fixture.h"

namespace zolk::test {

// A builder call on a fresh set d, the set it leaves (show(d)) and what the
// validator says of it.
struct SetCase {
  const char* code;
  const char* set;
  const char* findings = "valid";
};

class Props : public State {
 protected:
  void SetUp() override;

  // Defines ZOLK.<name> in the namespace table when the framework has no
  // such member yet (engine constants whose values belong to another part).
  void provide_constant(const char* name, lua_Integer value);

  // Runs `code` on a fresh set `d` and answers show(d).
  std::string build(const std::string& code);

  // Checks each case: the set it builds and the validator's findings.
  void check_sets(std::initializer_list<SetCase> cases);
};

}  // namespace zolk::test
