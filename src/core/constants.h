// The shared constants of the namespace, declared once as tables by family.
#pragma once
#include "lua/api.h"

namespace zolk {

inline constexpr int kVersion = 1119;
inline constexpr double kRad2Ang = 57.29578049;
inline constexpr double kAng2Rad = 0.017453292;

struct NumberConstant {
  const char* name;
  double value;
};

// What the members of one family must satisfy among themselves.
enum class FamilyRule {
  kNone,      // values fixed by use, no rule between them
  kDistinct,  // every member a different value
  kBits,      // every member a different single bit; one member may be 0 ("none")
};

// One table of constants. `engine_chosen` marks the families whose values the
// stand-in engine chooses (docs/constants.md); a real engine's must replace them.
struct ConstantFamily {
  const char* name;
  const NumberConstant* members;  // ends with {nullptr, 0}
  FamilyRule rule;
  bool engine_chosen;
};

// Every family, ending with {nullptr, ...}.
extern const ConstantFamily kConstantFamilies[];

// Rawsets each constant of a list ending in {nullptr, 0} into the table at t.
void set_number_constants(lua_State* L, int t, const NumberConstant* list);

// True exactly for the FOIDs of GUI components (IsGUI). A new GUI component
// type is added to the list in constants.cpp.
bool is_gui_foid(double foid);

void open_constants(lua_State* L, int ns);

}  // namespace zolk
