/*
 * Checks the constants in the ZOLK namespace from two sides: Lua chunks evaluated in the test
 * state, and walks over the C++ tables in kConstantFamilies. The chunks pin fixed values, aliases,
 * helper functions and relations between values, while the walks compare table entries with the
 * namespace and with their family's rule. The families and their member arrays both end in an
 * entry with a null name, which is what stops the nested loops. Engine-chosen values are also
 * compared with the rows of docs/constants.md, so changing one means changing the table and the
 * document together.
 */
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/constants.h"
#include "fixture.h"

namespace zolk::test {
namespace {

using Constants = State;

// Runs a chunk that returns "" when every check passed, or what failed.
#define EXPECT_CHECKS(code) EXPECT_EQ(eval("(function() " code " end)()"), "")

TEST_F(Constants, GeneralValues) {
  EXPECT_EQ(eval("ZOLK.VERSION, math.type(ZOLK.VERSION), ZOLK.EPSILON, ZOLK.PI, ZOLK.PI_2"),
            "1119, integer, 0.001, 3.1415926, 1.5707963");
  // The missing ".0" matters: a real would print as 1000000.0, so this also pins HUGE_NUMBER as an
  // integer.
  EXPECT_EQ(eval("ZOLK.RAD2ANG, ZOLK.ANG2RAD, ZOLK.HUGE_NUMBER"), "57.29578049, 0.017453292, 1000000");
  EXPECT_EQ(eval("ZOLK.DEFAULT_DELIMITER == ' '"), "true");
  // The ones must fall at positions 1, 6, 11 and 16, the diagonal of a 4 by 4 matrix stored flat.
  EXPECT_EQ(eval("#ZOLK.IDENTITY_MAT, table.concat(ZOLK.IDENTITY_MAT, ',')"), "16, 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
}

TEST_F(Constants, FixedValuesAreTheAgreedOnes) {
  // The integer check is separate because 1 and 1.0 compare equal in Lua. Digit and letter keys
  // are generated from their character codes: VK_0 is 48, VK_9 is 57, VK_A is 65 and VK_Z is 90.
  // Mismatches are sorted before joining, since pairs has no fixed order and the failure text
  // should be stable. The FOID_ numbers are not contiguous, as 65581 is followed by 65583, so they
  // must not be renumbered to close the gap.
  EXPECT_CHECKS(R"(
    local want = {
      RESULT_OK = 1, RESULT_FAIL = 10000, RESULT_NOT_FOUND = 10001, RESULT_ALREADY_EXIST = 10002,
      RESULT_ALREADY_DONE = 10005, RESULT_GRAPHIC_FULL = 141073,
      LOGIC_OBJECT_DEFAULT = 0, LOGIC_OBJECT_3D = 1, LOGIC_OBJECT_SPACE = 2, LOGIC_OBJECT_CAMERA = 3,
      CONTROL_ROTATE_EYE = 0, CONTROL_ROTATE_TARGET = 1, CONTROL_ROTATE_OBJECT = 2, CONTROL_ROTATE_SMOOTH = 4,
      CONTROL_AUTO_ZOOM_TARGET = 8, CONTROL_USE_LOCAL_PAN_RANGE = 16,
      CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_ALL = 255,
      CONTENTS_TIME_APPLY_MOTION = 1, CONTENTS_TIME_APPLY_ANIMATION = 2,
      FLAG_NOT_RENDER = 1, FLAG_NOT_PICKUP = 32, FLAG_NOT_COLLISION = 64, FLAG_NOT_CULLING = 128,
      FLAG_HIDE_BUT_PICKUP = 193, FLAG_HIDE = 225, FLAG_CHECK_COLLISION_NOT_PROCESS_HORIZONTAL = 1024,
      FLAG_CHECK_COLLISION_NOT_PROCESS_VERTICAL = 2048, FLAG_CAMERA_COLLISION = 4096,
      FLAG_ONLY_CHECK_MY_AREA = 8192, FLAG_ONLY_RUN_ON_ATTACHED = 16384,
      VK_LBUTTON = 1, VK_RBUTTON = 2, VK_MBUTTON = 4, VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16,
      VK_CONTROL = 17, VK_MENU = 18, VK_ESCAPE = 27, VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
      VK_DOWN = 40, VK_DELETE = 46, VK_ADD = 107, VK_SUBTRACT = 109, VK_WHEEL = 65535,
      ANISLOT_NONE = 0, ANISLOT_BODY = 1, ANISLOT_DOWN = 2, ANISLOT_UP = 3, ANISLOT_HEAD = 4, ANISLOT_ARMS = 5,
      ANISLOT_HANDS = 6, ANISLOT_LEFTHAND = 7, ANISLOT_RIGHTHAND = 8, MODELSLOT_NONE = 0,
      FOID_NULL = 0, FOID_CHILD_NAMEMAP = 1, FOID_DATA_STORAGE = 2, FOID_NODE = 3, FOID_NOTIFIER_SET = 4,
      FOID_TRANSLATOR = 5, FOID_TAG = 6, FOID_POSITION = 65537, FOID_BOUNDING_INTERFACE = 65538,
      FOID_BOUNDING_NODE = 65539, FOID_BOUNDING_SPHERE = 65540, FOID_BOUNDING_BOX = 65541,
      FOID_BLOCK_OBJECT = 65542, FOID_GRAPHIC_NODE = 65543, FOID_RENDER = 65544, FOID_RENDER_2D = 65545,
      FOID_RENDER_3D = 65546, FOID_RENDER_RESOURCE = 65547, FOID_ENVMAP_MANAGER = 65548,
      FOID_SHADOWMAP_MANAGER = 65549, FOID_BOUNDING_SET = 65550, FOID_3D_OBJECT = 65551, FOID_FRAME = 65552,
      FOID_FRAME_BASE = 65553, FOID_GRAPHIC_OBJECT = 65554, FOID_GUI_OBJECT = 65555, FOID_VIEW = 65556,
      FOID_3D_CAMERA = 65557, FOID_3D_LIGHT = 65558, FOID_WINDOW = 65559, FOID_SUBWINDOW = 65560,
      FOID_MOVE_HEADER = 65561, FOID_LIST_BOX = 65562, FOID_FOG_OBJECT = 65563, FOID_SCROLL_BAR = 65564,
      FOID_BUTTON = 65565, FOID_TAB_HEADER = 65566, FOID_EDIT_BOX = 65567, FOID_RENDER_REDIRECT = 65568,
      FOID_RENDER_LINE = 65569, FOID_RENDER_GRID = 65570, FOID_SCRIPTLOADER = 65571,
      FOID_RENDER_TERRAIN = 65572, FOID_BONE_BOX = 65573, FOID_POST_EFFECTOR = 65574,
      FOID_FLASH_CONTROL = 65575, FOID_VIDEO = 65576, FOID_X3D_CONTROL = 65577, FOID_ANIMATION_PLAYER = 65578,
      FOID_RENDER_CUBEMAP = 65579, FOID_PROJECTION_SHADOW = 65580, FOID_TERRAIN_OBJECT = 65581,
      FOID_BILLBOARDSET = 65583, FOID_PARTICLE_SYSTEM = 65584, FOID_MOUSE_INPUT_GENERATOR = 65585,
      FOID_ANIMATION_FRAME_CONTROL = 65586, FOID_SHADER_VARIABLE_CONTROL = 65587,
      FOID_BONE_CUSTOMIZING_CONTROL = 65588, FOID_MOTION_CONTROL = 65589, FOID_LENSFLARE = 65590,
      FOID_BOUNDING_INTERFACE_CONTROL = 65591, FOID_CAMERA_PROPERTY_CONTROL = 65592,
      FOID_LIGHT_PROPERTY_CONTROL = 65593, FOID_LOGIC_NODE = 131074,
    }
    for c = 0, 9 do want["VK_" .. c] = 48 + c end
    for c = 65, 90 do want["VK_" .. string.char(c)] = c end
    local bad = {}
    for name, v in pairs(want) do
      local got = ZOLK[name]
      if got ~= v or math.type(got) ~= "integer" then bad[#bad + 1] = name .. "=" .. tostring(got) end
    end
    table.sort(bad)
    return table.concat(bad, " ")
  )");
}

TEST_F(Constants, VkWheelLiesOutsideTheVirtualKeyRange) {
  // Virtual key codes fit in one byte, so a value above 255 cannot be mistaken for a key.
  EXPECT_EQ(eval("ZOLK.VK_WHEEL, ZOLK.VK_WHEEL > 255"), "65535, true");
}

TEST_F(Constants, HideFlagsDifferOnlyInPickup) {
  // In Lua, & binds tighter than ~=, unlike in C, so no parentheses are needed. With the numbers,
  // 225 & 32 is 32 and 193 & 32 is 0.
  EXPECT_EQ(eval("ZOLK.FLAG_HIDE & ZOLK.FLAG_NOT_PICKUP ~= 0, ZOLK.FLAG_HIDE_BUT_PICKUP & ZOLK.FLAG_NOT_PICKUP"),
            "true, 0");
  // Plain addition works as a union here because the flags are distinct bits: 1 + 64 + 128 is 193,
  // and adding 32 gives 225.
  EXPECT_EQ(eval("ZOLK.FLAG_NOT_RENDER + ZOLK.FLAG_NOT_COLLISION + ZOLK.FLAG_NOT_CULLING == "
                 "ZOLK.FLAG_HIDE_BUT_PICKUP, ZOLK.FLAG_HIDE_BUT_PICKUP + ZOLK.FLAG_NOT_PICKUP == ZOLK.FLAG_HIDE"),
            "true, true");
}

TEST_F(Constants, IsGuiIsTrueExactlyForTheGuiComponentTypes) {
  // The expected set is written out by hand, independently of IsGUI, so a new GUI type has to be
  // added here as well.
  const std::set<std::string> gui = {"FOID_GUI_OBJECT", "FOID_BUTTON",    "FOID_FRAME",     "FOID_FRAME_BASE",
                                     "FOID_VIEW",       "FOID_EDIT_BOX",  "FOID_LIST_BOX",  "FOID_SCROLL_BAR",
                                     "FOID_WINDOW",     "FOID_SUBWINDOW", "FOID_TAB_HEADER"};
  int seen = 0;
  for (const ConstantFamily* f = kConstantFamilies; f->name; ++f) {
    // The family is picked by its name text. If that text changed, the loop would check nothing
    // and pass, which is why the members are counted.
    if (std::string(f->name) != "component types") continue;
    for (const NumberConstant* c = f->members; c->name; ++c, ++seen) {
      bool want = gui.count(c->name) > 0;
      EXPECT_EQ(eval(std::string("ZOLK.IsGUI(ZOLK.") + c->name + ")"), want ? "true" : "false") << c->name;
    }
  }
  // Matches the FOID_ values in the fixed-value test: 7 from 0 to 6, 56 from 65537 to 65593 with
  // 65582 left out, and FOID_LOGIC_NODE. Adding a component type means raising this count and
  // deciding whether it belongs in the set above.
  EXPECT_EQ(seen, 64);
  // A range test could not give these answers: FOID_FRAME (65552) and FOID_GUI_OBJECT (65555) are
  // GUI types, but FOID_GRAPHIC_OBJECT (65554) between them is not.
  EXPECT_EQ(eval("ZOLK.IsGUI(ZOLK.FOID_BUTTON), ZOLK.IsGUI(ZOLK.FOID_3D_OBJECT), ZOLK.IsGUI(ZOLK.FOID_GRAPHIC_OBJECT)"),
            "true, false, false");
  // A FOID held as a real is still that FOID; a text of its digits is not one.
  EXPECT_EQ(eval("ZOLK.IsGUI(65565.0), ZOLK.IsGUI('65565'), ZOLK.IsGUI(65565.5)"), "true, false, false");
  // A missing argument answers false instead of raising an error, and a table holding a valid FOID
  // is not unwrapped.
  EXPECT_EQ(eval("ZOLK.IsGUI(), ZOLK.IsGUI(nil), ZOLK.IsGUI(false), ZOLK.IsGUI(true), ZOLK.IsGUI({ZOLK.FOID_BUTTON})"),
            "false, false, false, false, false");
  // NaN and infinity have no integer form, and math.mininteger tries the lowest integer; these too
  // must give a plain false.
  EXPECT_EQ(eval("ZOLK.IsGUI(0/0), ZOLK.IsGUI(math.huge), ZOLK.IsGUI(print), ZOLK.IsGUI(math.mininteger)"),
            "false, false, false, false");
  EXPECT_TRUE(log().empty());
}

TEST_F(Constants, AngleConversionsMultiplyByTheFactors) {
  // The equality is exact, so the functions must multiply by these rounded factors and not by ones
  // recomputed from a more precise pi.
  EXPECT_EQ(eval("ZOLK.RadianToDegree(2) == 2 * 57.29578049, ZOLK.Degree2Radian(90) == 90 * 0.017453292"),
            "true, true");
  EXPECT_EQ(eval("ZOLK.RadianToDegree(1), ZOLK.Degree2Radian(1), ZOLK.RadianToDegree(-0.5)"),
            "57.29578049, 0.017453292, -28.647890245");
  // The factor is a real, so even an integer 0 comes back as 0.0. Infinity passes through without
  // a range check.
  EXPECT_EQ(eval("ZOLK.RadianToDegree(0), ZOLK.Degree2Radian(math.huge)"), "0.0, inf");
  // A text that reads as a number converts as arithmetic would take it.
  EXPECT_EQ(eval("ZOLK.RadianToDegree('2') == 2 * 57.29578049"), "true");
}

TEST_F(Constants, AngleConversionsAnswerNothingForNonNumbers) {
  for (const char* op : {"RadianToDegree", "Degree2Radian"}) {
    std::string fn = std::string("ZOLK.") + op;
    // A count of 0 means the function returned nothing, which differs from returning nil. The last
    // argument is a table whose __index is error, so looking up a missing field in it would raise
    // instead of giving 0.
    EXPECT_EQ(eval("select('#', " + fn + "()), select('#', " + fn + "(nil)), select('#', " + fn +
                   "(false)), select('#', " + fn + "({})), select('#', " + fn + "('x')), select('#', " + fn +
                   "(print)), select('#', " + fn + "(setmetatable({}, {__index = error})))"),
              "0, 0, 0, 0, 0, 0, 0")
        << op;
  }
  EXPECT_TRUE(log().empty());
}

TEST_F(Constants, ObsoleteConstantAliasesAreTheirTargets) {
  // The nil test comes first so that an alias missing together with its target is reported, since
  // two nils are rawequal. The math.type comparison is needed as well because rawequal treats 1
  // and 1.0 as equal. The table is called pairs_ so that it does not hide the pairs function used
  // in the loop.
  EXPECT_CHECKS(R"(
    local pairs_ = {
      MSG_CHANGE_BOUNDING_AREA = "MSG_BOUNDING_AREA_CHANGED",
      MSG_CHANGE_BOUNDING_AREA_3D = "MSG_3D_BOUNDING_AREA_CHANGED",
      MSG_LISTBOX_SELECT_ITEM = "MSG_LISTBOX_ITEM_SELECTED",
      MSG_LISTBOX_DESELECT_ITEM = "MSG_LISTBOX_ITEM_DESELECTED",
      MSG_LISTBOX_ENTER_ITEM = "MSG_LISTBOX_ITEM_ENTERED", MSG_LISTBOX_LEAVE_ITEM = "MSG_LISTBOX_ITEM_LEFT",
      MSG_LISTBOX_CLICK_ITEM = "MSG_LISTBOX_ITEM_CLICKED", MSG_LISTBOX_DBCLICK_ITEM = "MSG_LISTBOX_ITEM_DBCLICKED",
      MSG_RETURN_ON_EDITBOX = "MSG_EDITBOX_SUBMITTED", MSG_COLLISION = "MSG_COLLISION_TO_TARGET",
      MSG_COLLIDED_BY_OTHER = "MSG_COLLISION_TO_ME", MSG_MOVE_IN_OUT_MYOBB = "MSG_COLLISION_TO_ME",
      MSG_NOTIFY_SET_FOCUSED = "MSG_FOCUSED", MSG_NOTIFY_RESET_FOCUSED = "MSG_UNFOCUSED",
      FOID_RENDER_SCREEN = "FOID_POST_EFFECTOR", RENDER_NOT_GENERATING_LIGHTMAP = "RENDER_NO_LIGHTMAP_GENERATION",
      RENDER_HAS_NO_SHADOW = "RENDER_NO_SHADOW", FLAG_HIDE_NOT_PICKUP = "FLAG_HIDE_BUT_PICKUP",
      TL_LEFT = "TEXTLAYOUT_LEFT", TL_RIGHT = "TEXTLAYOUT_RIGHT", TL_TOP = "TEXTLAYOUT_TOP",
      TL_BOTTOM = "TEXTLAYOUT_BOTTOM", TL_RECT_FIT_TEXT = "TEXTLAYOUT_WRAP_TEXT",
      WHITERGB = "WHITECOLOR", BLACKRGB = "BLACKCOLOR",
    }
    local bad = {}
    for old, cur in pairs(pairs_) do
      local a, b = ZOLK[old], ZOLK[cur]
      if a == nil or not rawequal(a, b) or math.type(a) ~= math.type(b) then bad[#bad + 1] = old end
    end
    table.sort(bad)
    return table.concat(bad, " ")
  )");
  // Both old names lead to MSG_COLLISION_TO_ME, so a handler cannot tell them apart by value.
  EXPECT_EQ(eval("ZOLK.MSG_MOVE_IN_OUT_MYOBB == ZOLK.MSG_COLLIDED_BY_OTHER"), "true");
}

TEST_F(Constants, ConstantsAreReadOnly) {
  // Searches inside the message instead of comparing it whole, so the position prefix does not
  // matter. The read that follows shows the failed write left the value at 1.
  EXPECT_NE(run("ZOLK.RESULT_OK = 2").find("attempting to change constant RESULT_OK to 2"), std::string::npos);
  EXPECT_EQ(eval("ZOLK.RESULT_OK"), "1");
}

// ---------------------------------------------------------------------------
// The family tables: every member is in the namespace with its table value, and
// each family keeps its rule.

long long whole(double v) { return static_cast<long long>(v); }

TEST_F(Constants, EveryTableMemberIsInTheNamespaceOnce) {
  // The set lives outside both loops, so a name repeated in two different families is caught as
  // well as one repeated within a family.
  std::set<std::string> names;
  for (const ConstantFamily* f = kConstantFamilies; f->name; ++f) {
    for (const NumberConstant* c = f->members; c->name; ++c) {
      EXPECT_TRUE(names.insert(c->name).second) << c->name << " is declared twice";
      lua_getglobal(L, "ZOLK");
      lua_getfield(L, -1, c->name);
      EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << c->name;
      EXPECT_EQ(lua_tonumber(L, -1), c->value) << c->name;
      // Whole values must have Lua's integer subtype, otherwise they would print with ".0" and
      // fail the math.type checks. Fractional ones such as EPSILON could not be stored that way,
      // so they are skipped.
      if (c->value == std::floor(c->value)) {
        EXPECT_TRUE(lua_isinteger(L, -1)) << c->name << " is not stored whole";
      }
      // Removes the field and the ZOLK table, so the Lua stack does not grow with the number of
      // constants.
      lua_pop(L, 2);
    }
  }
}

// A plain TEST, because it reads the C++ tables alone and needs no Lua state.
TEST(ConstantFamilies, EachFamilyKeepsItsRule) {
  for (const ConstantFamily* f = kConstantFamilies; f->name; ++f) {
    std::set<double> values;
    int zeros = 0;
    for (const NumberConstant* c = f->members; c->name; ++c) {
      // A family with rule kNone may repeat values. Any other rule requires distinct ones, and
      // kBits adds the single-bit check below.
      if (f->rule == FamilyRule::kNone) continue;
      EXPECT_TRUE(values.insert(c->value).second) << f->name << ": " << c->name << " repeats a value";
      if (f->rule != FamilyRule::kBits) continue;
      long long v = whole(c->value);
      // The conversion to long long drops a fraction, so converting back and comparing exposes a
      // bit value that is not whole.
      EXPECT_EQ(static_cast<double>(v), c->value) << c->name;
      // Zero has no bit set and is counted apart from the single-bit test. That test clears the
      // lowest set bit: 8 & 7 is 0 and passes, while 12 & 11 is 8 and fails.
      if (v == 0)
        ++zeros;
      else
        EXPECT_TRUE(v > 0 && (v & (v - 1)) == 0) << f->name << ": " << c->name << " is not a single bit";
    }
    EXPECT_LE(zeros, 1) << f->name;
  }
}

// The chunks check relations instead of numbers, so a value may change as long as its partners
// follow; each returns a label for the first relation that fails. A custom shader slot s must lie
// from 0 to 3 and its USE_CUSTOM_ flag must be 1 << s, so slot 2 needs flag 4. From one custom
// channel to the next the material bit doubles and the texture number grows by one. Values packed
// into a 16-bit half must be above 0 and below 65536, or they would read as no value or spill into
// the other half.
TEST_F(Constants, EngineChosenValuesKeepTheirRelations) {
  // Unions.
  EXPECT_CHECKS(R"(
    local Z, all = ZOLK, 0
    for _, n in ipairs{"AMBI", "DIFF", "OPA", "BUMP", "SPECLEVEL", "GLOW", "LIGHT", "ENV", "ENVLEVEL", "CUBE",
                       "CUSTOM1", "CUSTOM2", "CUSTOM3", "CUSTOM4", "CUSTOM5", "CUSTOM6", "CUSTOM7", "CUSTOM8"} do
      all = all | Z["MATERIAL_" .. n .. "_BIT"]
    end
    if all ~= Z.MATERIAL_ALL_MASK then return "MATERIAL_ALL_MASK" end
    if Z.FIND_ALL ~= Z.FIND_FILE | Z.FIND_FOLDER then return "FIND_ALL" end
    if Z.CLEAR_ALL & (Z.CLEAR_COLOR | Z.CLEAR_DEPTH) ~= Z.CLEAR_COLOR | Z.CLEAR_DEPTH then return "CLEAR_ALL" end
    if Z.TEXTURE_2D & Z.TEXTURE_HASLEVEL ~= 0 then return "TEXTURE_2D + TEXTURE_HASLEVEL" end
    return ""
  )");
  // Index ranges: valid values are at least the first and below the LAST.
  EXPECT_CHECKS(R"(
    local Z = ZOLK
    for _, n in ipairs{"INPUT_POSITION", "DEFAULT_MATERIAL_COLOR", "DIFFUSE_FACTOR", "COLOR_ADJUST"} do
      local slot = Z["CUSTOM_SHADER_CODE_" .. n]
      if not (slot >= 0 and slot < Z.CUSTOM_SHADER_CODE_LAST) then return n end
      if Z["USE_CUSTOM_" .. n] ~= 1 << slot then return "USE_CUSTOM_" .. n end
    end
    if Z.CUSTOM_SHADER_CODE_LAST ~= 4 then return "four slots, 0 to 3" end
    if not (Z.CURSOR_ORDER_DEF < Z.CURSOR_ORDER_LAST) then return "CURSOR_ORDER" end
    if not (Z.SYS_CURSOR_START < Z.SYS_CURSOR_LAST) then return "SYS_CURSOR" end
    return ""
  )");
  // Custom channel n: its bit and its texture variable follow the same n.
  EXPECT_CHECKS(R"(
    local Z = ZOLK
    for n = 2, 8 do
      if Z["MATERIAL_CUSTOM" .. n .. "_BIT"] ~= 2 * Z["MATERIAL_CUSTOM" .. (n - 1) .. "_BIT"] then return "bit " .. n end
      if Z["TEX_CUSTOM" .. n .. "MAP"] ~= Z["TEX_CUSTOM" .. (n - 1) .. "MAP"] + 1 then return "map " .. n end
    end
    return ""
  )");
  // Values packed into 16-bit halves, and kinds that must not read as "no value".
  EXPECT_CHECKS(R"(
    local Z = ZOLK
    for _, n in ipairs{"BILLBOARD_FACE_CAMERA", "BILLBOARD_AXIS", "BONE_CUSTOM_POSITION", "BONE_CUSTOM_ROTATION",
                       "BONE_CUSTOM_SCALE", "BONE_CUSTOM_BILLBOARD"} do
      if not (Z[n] > 0 and Z[n] < 65536) then return n end
    end
    for _, n in ipairs{"LOAD_MANUALLY_PERMANENT", "OS_WINDOWS", "OS_IOS", "POST_EFFECT_NO_SHADER"} do
      if Z[n] == 0 then return n end
    end
    if Z.POST_EFFECT_NO_SHADER & (Z.POST_EFFECT_CLEAR_TARGET | Z.POST_EFFECT_BLEND) ~= 0 then return "POST_EFFECT" end
    return ""
  )");
}

// docs/constants.md is the one account of the engine-chosen values: each of its
// rows must match the namespace, and each engine-chosen constant needs a row.
TEST_F(Constants, TheDocumentationMatchesTheEngineChosenValues) {
  std::ifstream doc(std::string(ZOLK_SOURCE_DIR) + "/docs/constants.md");
  // Stops the test here if the file cannot be opened; going on would report the engine-chosen
  // constants as missing rows and hide the real cause.
  ASSERT_TRUE(doc.good());
  std::map<std::string, double> rows;
  // Accepts a line that begins with a table cell holding an upper-case name in backquotes, then a
  // cell with a plain decimal number. Other lines are skipped silently, so a value written in
  // hexadecimal or as an expression counts as a missing row.
  std::regex row(R"(^\| `([A-Z][A-Z0-9_]*)` \| (-?[0-9]+(?:\.[0-9]+)?) \|)");
  for (std::string line; std::getline(doc, line);) {
    std::smatch m;
    // If a name appears in two rows the later one wins, so the earlier value is not compared.
    if (std::regex_search(line, m, row)) rows[m[1]] = std::stod(m[2]);
  }
  for (const auto& [name, value] : rows) {
    lua_getglobal(L, "ZOLK");
    lua_getfield(L, -1, name.c_str());
    // The type test guards the comparison: lua_tonumber gives 0 for a missing constant, which
    // would match a documented 0.
    EXPECT_TRUE(lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == value) << name;
    lua_pop(L, 2);
  }
  for (const ConstantFamily* f = kConstantFamilies; f->name; ++f) {
    // Families with fixed values need no row, but a row that names one of their constants is still
    // compared above.
    if (!f->engine_chosen) continue;
    for (const NumberConstant* c = f->members; c->name; ++c) {
      // MODELSLOT_NONE is exempt from having a row; the fixed-value test pins it to 0.
      if (std::string(c->name) != "MODELSLOT_NONE") {
        EXPECT_EQ(rows.count(c->name), 1u) << c->name << " has no row";
      }
    }
  }
  // Asked for by name, so this row stays required whether or not the walk above reaches the mask.
  EXPECT_EQ(rows.count("MATERIAL_ALL_MASK"), 1u);
}

}  // namespace
}  // namespace zolk::test
