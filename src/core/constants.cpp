// The constants of the namespace, one table per family, and the three small
// operations that belong with them (IsGUI, RadianToDegree, Degree2Radian).
//
// The first group of tables holds values that content and engine agree on by
// definition. The second group holds values the engine chooses; the ones here
// are the stand-in engine's, documented with their reasons in
// docs/constants.md. A deployment on a real engine must use that engine's.
#include "core/constants.h"

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"

namespace zolk {
namespace {

// ---------------------------------------------------------------------------
// Fixed values.

constexpr NumberConstant kGeneral[] = {
    {"VERSION", kVersion}, {"EPSILON", 0.001},    {"PI", 3.1415926},        {"PI_2", 1.5707963},
    {"RAD2ANG", kRad2Ang}, {"ANG2RAD", kAng2Rad}, {"HUGE_NUMBER", 1000000}, {nullptr, 0},
};

// Registered as kDistinct, so a new code needs a value not yet used here. Lua treats any number as
// true, failures included, so content has to compare a result with RESULT_OK instead of testing it
// for truth.
constexpr NumberConstant kResults[] = {
    {"RESULT_OK", 1},
    {"RESULT_FAIL", 10000},
    {"RESULT_NOT_FOUND", 10001},
    {"RESULT_ALREADY_EXIST", 10002},
    {"RESULT_ALREADY_DONE", 10005},
    {"RESULT_GRAPHIC_FULL", 141073},
    {nullptr, 0},
};

// The entry with the null name ends the table. Loops over these lists stop on the name and not on
// the value, which is why a real member such as LOGIC_OBJECT_DEFAULT may hold 0.
constexpr NumberConstant kLogicObjectTypes[] = {
    {"LOGIC_OBJECT_DEFAULT", 0}, {"LOGIC_OBJECT_3D", 1}, {"LOGIC_OBJECT_SPACE", 2},
    {"LOGIC_OBJECT_CAMERA", 3},  {nullptr, 0},
};

// Modes are bits that can be added: 9 is CONTROL_ROTATE_TARGET (1) with CONTROL_AUTO_ZOOM_TARGET
// (8). CONTROL_ROTATE_EYE is the zero member that a kBits family may have, so a mask cannot detect
// it; it shows as the absence of the other rotate bits.
constexpr NumberConstant kControlModes[] = {
    {"CONTROL_ROTATE_EYE", 0},
    {"CONTROL_ROTATE_TARGET", 1},
    {"CONTROL_ROTATE_OBJECT", 2},
    {"CONTROL_ROTATE_SMOOTH", 4},
    {"CONTROL_AUTO_ZOOM_TARGET", 8},
    {"CONTROL_USE_LOCAL_PAN_RANGE", 16},
    {nullptr, 0},
};

// CLEAR_ALL is kept in kCombinations, because 255 is not a single bit and would break the kBits
// rule here. It covers the eight lowest bits, so a new clear bit up to 128 falls inside it without
// a change there.
constexpr NumberConstant kClearModes[] = {
    {"CLEAR_COLOR", 1},
    {"CLEAR_DEPTH", 2},
    {nullptr, 0},
};

constexpr NumberConstant kContentsTimeModes[] = {
    {"CONTENTS_TIME_APPLY_MOTION", 1},
    {"CONTENTS_TIME_APPLY_ANIMATION", 2},
    {nullptr, 0},
};

// Group * 65536 + index: group 0 core, 1 graphic (index 46 unused), 2 logic.
constexpr NumberConstant kFoids[] = {
    {"FOID_NULL", 0},
    {"FOID_CHILD_NAMEMAP", 1},
    {"FOID_DATA_STORAGE", 2},
    {"FOID_NODE", 3},
    {"FOID_NOTIFIER_SET", 4},
    {"FOID_TRANSLATOR", 5},
    {"FOID_TAG", 6},
    {"FOID_POSITION", 65537},
    {"FOID_BOUNDING_INTERFACE", 65538},
    {"FOID_BOUNDING_NODE", 65539},
    {"FOID_BOUNDING_SPHERE", 65540},
    {"FOID_BOUNDING_BOX", 65541},
    {"FOID_BLOCK_OBJECT", 65542},
    {"FOID_GRAPHIC_NODE", 65543},
    {"FOID_RENDER", 65544},
    {"FOID_RENDER_2D", 65545},
    {"FOID_RENDER_3D", 65546},
    {"FOID_RENDER_RESOURCE", 65547},
    {"FOID_ENVMAP_MANAGER", 65548},
    {"FOID_SHADOWMAP_MANAGER", 65549},
    {"FOID_BOUNDING_SET", 65550},
    {"FOID_3D_OBJECT", 65551},
    {"FOID_FRAME", 65552},
    {"FOID_FRAME_BASE", 65553},
    {"FOID_GRAPHIC_OBJECT", 65554},
    {"FOID_GUI_OBJECT", 65555},
    {"FOID_VIEW", 65556},
    {"FOID_3D_CAMERA", 65557},
    {"FOID_3D_LIGHT", 65558},
    {"FOID_WINDOW", 65559},
    {"FOID_SUBWINDOW", 65560},
    {"FOID_MOVE_HEADER", 65561},
    {"FOID_LIST_BOX", 65562},
    {"FOID_FOG_OBJECT", 65563},
    {"FOID_SCROLL_BAR", 65564},
    {"FOID_BUTTON", 65565},
    {"FOID_TAB_HEADER", 65566},
    {"FOID_EDIT_BOX", 65567},
    {"FOID_RENDER_REDIRECT", 65568},
    {"FOID_RENDER_LINE", 65569},
    {"FOID_RENDER_GRID", 65570},
    {"FOID_SCRIPTLOADER", 65571},
    {"FOID_RENDER_TERRAIN", 65572},
    {"FOID_BONE_BOX", 65573},
    {"FOID_POST_EFFECTOR", 65574},
    {"FOID_FLASH_CONTROL", 65575},
    {"FOID_VIDEO", 65576},
    {"FOID_X3D_CONTROL", 65577},
    {"FOID_ANIMATION_PLAYER", 65578},
    {"FOID_RENDER_CUBEMAP", 65579},
    {"FOID_PROJECTION_SHADOW", 65580},
    {"FOID_TERRAIN_OBJECT", 65581},
    {"FOID_BILLBOARDSET", 65583},
    {"FOID_PARTICLE_SYSTEM", 65584},
    {"FOID_MOUSE_INPUT_GENERATOR", 65585},
    {"FOID_ANIMATION_FRAME_CONTROL", 65586},
    {"FOID_SHADER_VARIABLE_CONTROL", 65587},
    {"FOID_BONE_CUSTOMIZING_CONTROL", 65588},
    {"FOID_MOTION_CONTROL", 65589},
    {"FOID_LENSFLARE", 65590},
    {"FOID_BOUNDING_INTERFACE_CONTROL", 65591},
    {"FOID_CAMERA_PROPERTY_CONTROL", 65592},
    {"FOID_LIGHT_PROPERTY_CONTROL", 65593},
    {"FOID_LOGIC_NODE", 131074},
    {nullptr, 0},
};

// FLAG_HIDE and FLAG_HIDE_BUT_PICKUP in kCombinations are written out as numbers made of these
// bits: 1 + 32 + 64 + 128 = 225, and 193 without the 32. Changing one of those four bits means
// changing the sums by hand.
constexpr NumberConstant kNodeFlags[] = {
    {"FLAG_NOT_RENDER", 1},
    {"FLAG_NOT_PICKUP", 32},
    {"FLAG_NOT_COLLISION", 64},
    {"FLAG_NOT_CULLING", 128},
    {"FLAG_CHECK_COLLISION_NOT_PROCESS_HORIZONTAL", 1024},
    {"FLAG_CHECK_COLLISION_NOT_PROCESS_VERTICAL", 2048},
    {"FLAG_CAMERA_COLLISION", 4096},
    {"FLAG_ONLY_CHECK_MY_AREA", 8192},
    {"FLAG_ONLY_RUN_ON_ATTACHED", 16384},
    {nullptr, 0},
};

// Windows virtual-key codes; VK_WHEEL is the framework's own code.
constexpr NumberConstant kKeys[] = {
    {"VK_LBUTTON", 1}, {"VK_RBUTTON", 2}, {"VK_MBUTTON", 4},  {"VK_BACK", 8},       {"VK_TAB", 9},
    {"VK_RETURN", 13}, {"VK_SHIFT", 16},  {"VK_CONTROL", 17}, {"VK_MENU", 18},      {"VK_ESCAPE", 27},
    {"VK_SPACE", 32},  {"VK_LEFT", 37},   {"VK_UP", 38},      {"VK_RIGHT", 39},     {"VK_DOWN", 40},
    {"VK_DELETE", 46}, {"VK_0", 48},      {"VK_1", 49},       {"VK_2", 50},         {"VK_3", 51},
    {"VK_4", 52},      {"VK_5", 53},      {"VK_6", 54},       {"VK_7", 55},         {"VK_8", 56},
    {"VK_9", 57},      {"VK_A", 65},      {"VK_B", 66},       {"VK_C", 67},         {"VK_D", 68},
    {"VK_E", 69},      {"VK_F", 70},      {"VK_G", 71},       {"VK_H", 72},         {"VK_I", 73},
    {"VK_J", 74},      {"VK_K", 75},      {"VK_L", 76},       {"VK_M", 77},         {"VK_N", 78},
    {"VK_O", 79},      {"VK_P", 80},      {"VK_Q", 81},       {"VK_R", 82},         {"VK_S", 83},
    {"VK_T", 84},      {"VK_U", 85},      {"VK_V", 86},       {"VK_W", 87},         {"VK_X", 88},
    {"VK_Y", 89},      {"VK_Z", 90},      {"VK_ADD", 107},    {"VK_SUBTRACT", 109}, {"VK_WHEEL", 65535},
    {nullptr, 0},
};

// Slot numbers, not bits: joining ANISLOT_BODY (1) and ANISLOT_DOWN (2) with a bitwise or gives 3,
// which is ANISLOT_UP.
constexpr NumberConstant kAnimationSlots[] = {
    {"ANISLOT_NONE", 0}, {"ANISLOT_BODY", 1},  {"ANISLOT_DOWN", 2},     {"ANISLOT_UP", 3},        {"ANISLOT_HEAD", 4},
    {"ANISLOT_ARMS", 5}, {"ANISLOT_HANDS", 6}, {"ANISLOT_LEFTHAND", 7}, {"ANISLOT_RIGHTHAND", 8}, {nullptr, 0},
};

// ---------------------------------------------------------------------------
// Values the engine chooses (the stand-in engine's; see docs/constants.md).

constexpr NumberConstant kModelSlots[] = {
    {"MODELSLOT_NONE", 0}, {"MODELSLOT_BODY", 1},      {"MODELSLOT_HEAD", 2},  {"MODELSLOT_FACE", 3},
    {"MODELSLOT_HAIR", 4}, {"MODELSLOT_UPPER", 5},     {"MODELSLOT_LOWER", 6}, {"MODELSLOT_HANDS", 7},
    {"MODELSLOT_FEET", 8}, {"MODELSLOT_ACCESSORY", 9}, {nullptr, 0},
};

// The kDistinct rule spans the whole table, so a message number must differ from those of
// unrelated groups too. Related messages sit together with gaps between the groups; the list box
// uses 130 to 135, so 136 is free for another.
constexpr NumberConstant kMessages[] = {
    {"MSG_DELETE", 1},
    {"MSG_BOUNDING_AREA_CHANGED", 10},
    {"MSG_3D_BOUNDING_AREA_CHANGED", 11},
    {"MSG_COLLISION_TO_TARGET", 20},
    {"MSG_COLLISION_TO_ME", 21},
    {"MSG_LBUTTON_DOWN", 100},
    {"MSG_LBUTTON_UP", 101},
    {"MSG_FOCUSED", 110},
    {"MSG_UNFOCUSED", 111},
    {"MSG_EDITBOX_SUBMITTED", 120},
    {"MSG_LISTBOX_ITEM_SELECTED", 130},
    {"MSG_LISTBOX_ITEM_DESELECTED", 131},
    {"MSG_LISTBOX_ITEM_ENTERED", 132},
    {"MSG_LISTBOX_ITEM_LEFT", 133},
    {"MSG_LISTBOX_ITEM_CLICKED", 134},
    {"MSG_LISTBOX_ITEM_DBCLICKED", 135},
    {nullptr, 0},
};

// The bits run without a gap from 1 << 0 to 1 << 17. MATERIAL_ALL_MASK is computed from this table
// by union_of and comes to 262143; a bit added here enters the mask at the next build.
constexpr NumberConstant kMaterialBits[] = {
    {"MATERIAL_AMBI_BIT", 1},
    {"MATERIAL_DIFF_BIT", 2},
    {"MATERIAL_OPA_BIT", 4},
    {"MATERIAL_BUMP_BIT", 8},
    {"MATERIAL_SPECLEVEL_BIT", 16},
    {"MATERIAL_GLOW_BIT", 32},
    {"MATERIAL_LIGHT_BIT", 64},
    {"MATERIAL_ENV_BIT", 128},
    {"MATERIAL_ENVLEVEL_BIT", 256},
    {"MATERIAL_CUBE_BIT", 512},
    {"MATERIAL_CUSTOM1_BIT", 1024},
    {"MATERIAL_CUSTOM2_BIT", 2048},
    {"MATERIAL_CUSTOM3_BIT", 4096},
    {"MATERIAL_CUSTOM4_BIT", 8192},
    {"MATERIAL_CUSTOM5_BIT", 16384},
    {"MATERIAL_CUSTOM6_BIT", 32768},
    {"MATERIAL_CUSTOM7_BIT", 65536},
    {"MATERIAL_CUSTOM8_BIT", 131072},
    {nullptr, 0},
};

// Type codes, not sizes: MATERIAL_PARAM_FLOAT4 is 3 and MATERIAL_PARAM_MATRIX is 4, so a component
// count cannot be read from the value.
constexpr NumberConstant kMaterialParams[] = {
    {"MATERIAL_PARAM_FLOAT", 1},
    {"MATERIAL_PARAM_FLOAT2", 2},
    {"MATERIAL_PARAM_FLOAT4", 3},
    {"MATERIAL_PARAM_MATRIX", 4},
    {"MATERIAL_PARAM_IMAGE", 5},
    {"MATERIAL_PARAM_TEXTUREID", 6},
    {nullptr, 0},
};

// Texture slots and shader variables share one index space (field 4 of a
// material parameter entry), so they form one family.
constexpr NumberConstant kShaderVariables[] = {
    {"TEX_DEFAULTTEXTURE", 0},
    {"TEX_OPATEXTURE", 1},
    {"TEX_BUMPTEXTURE", 2},
    {"TEX_SPECLEVELTEXTURE", 3},
    {"TEX_GLOWTEXTURE", 4},
    {"TEX_LIGHTMAP", 5},
    {"TEX_ENVTEXTURE", 6},
    {"TEX_ENVLEVELTEXTURE", 7},
    {"TEX_CUSTOM1MAP", 8},
    {"TEX_CUSTOM2MAP", 9},
    {"TEX_CUSTOM3MAP", 10},
    {"TEX_CUSTOM4MAP", 11},
    {"TEX_CUSTOM5MAP", 12},
    {"TEX_CUSTOM6MAP", 13},
    {"TEX_CUSTOM7MAP", 14},
    {"TEX_CUSTOM8MAP", 15},
    {"VAR_TOTALAMBIENT", 32},
    {"VAR_TOTALDIFFUSE", 33},
    {"VAR_TOTALSPECULAR", 34},
    {"VAR_CAMPROJ", 35},
    {"VAR_LIGHTMAPINTENSITY", 36},
    {"VAR_OFFSETLIGHTMAP", 37},
    {nullptr, 0},
};

// Properties add up in one number: TEXTURE_2D with TEXTURE_HASLEVEL is 1 + 4 = 5.
constexpr NumberConstant kTextureProperties[] = {
    {"TEXTURE_2D", 1},
    {"TEXTURE_BUMPMAP", 2},
    {"TEXTURE_HASLEVEL", 4},
    {nullptr, 0},
};

// CUSTOM_SHADER_CODE_LAST is one past the highest slot, so it equals the number of slots, 4. A new
// slot takes the value 4, moves LAST to 5 and needs its bit, 1 << 4 = 16, in kCustomModes. Leaving
// LAST in place would give two members one value and break kDistinct.
constexpr NumberConstant kCustomShaderCodes[] = {
    {"CUSTOM_SHADER_CODE_INPUT_POSITION", 0}, {"CUSTOM_SHADER_CODE_DEFAULT_MATERIAL_COLOR", 1},
    {"CUSTOM_SHADER_CODE_DIFFUSE_FACTOR", 2}, {"CUSTOM_SHADER_CODE_COLOR_ADJUST", 3},
    {"CUSTOM_SHADER_CODE_LAST", 4},           {nullptr, 0},
};

// One bit per custom shader code slot: bit (1 << slot).
constexpr NumberConstant kCustomModes[] = {
    {"USE_CUSTOM_INPUT_POSITION", 1},
    {"USE_CUSTOM_DEFAULT_MATERIAL_COLOR", 2},
    {"USE_CUSTOM_DIFFUSE_FACTOR", 4},
    {"USE_CUSTOM_COLOR_ADJUST", 8},
    {nullptr, 0},
};

// The four sides have the same values as in kLayoutFlags, but the next bit differs: 16 is
// TEXTLAYOUT_WRAP_TEXT here and LAYOUT_CENTER_X there. A number built for one family does not
// carry over to the other.
constexpr NumberConstant kTextLayouts[] = {
    {"TEXTLAYOUT_LEFT", 1},   {"TEXTLAYOUT_RIGHT", 2},      {"TEXTLAYOUT_TOP", 4},
    {"TEXTLAYOUT_BOTTOM", 8}, {"TEXTLAYOUT_WRAP_TEXT", 16}, {nullptr, 0},
};

// Bits to be combined, for example 2 + 4 = 6 for COLLISION_CHECK_AVATAR with
// COLLISION_CHECK_HAS_GRAVITY. The family has no named zero; a plain 0 has none of these bits set.
constexpr NumberConstant kCollisionChecks[] = {
    {"COLLISION_CHECK_HAS_BASE_ALTITUDE", 1}, {"COLLISION_CHECK_AVATAR", 2}, {"COLLISION_CHECK_HAS_GRAVITY", 4},
    {"COLLISION_CHECK_NOMOVING", 8},          {"COLLISION_CHECK_BOX", 16},   {nullptr, 0},
};

// Ranges: valid values are at least the first and below the LAST.
constexpr NumberConstant kCursors[] = {
    {"CURSOR_ORDER_DEF", 0}, {"CURSOR_ORDER_LAST", 4}, {"SYS_CURSOR_START", 0}, {"SYS_CURSOR_LAST", 14}, {nullptr, 0},
};

constexpr NumberConstant kListBoxIcons[] = {
    {"ICON_EMPTY_SLOT", 0}, {"ICON_SELECTED", 1}, {"ICON_DISABLED", 2}, {"ICON_MOUSEOVERED", 3}, {nullptr, 0},
};

constexpr NumberConstant kToggles[] = {
    {"TOGGLE_NONE", 0},
    {"TOGGLE_AT_CLICK", 1},
    {nullptr, 0},
};

constexpr NumberConstant kLightKinds[] = {
    {"LIGHT_DIRECTIONAL", 1},
    {"LIGHT_POINT", 2},
    {nullptr, 0},
};

constexpr NumberConstant kLightVectors[] = {
    {"LIGHT_EYE", 1},
    {"LIGHT_TARGET", 2},
    {"LIGHT_UP", 3},
    {nullptr, 0},
};

constexpr NumberConstant kLightColors[] = {
    {"LIGHT_AMBIENT", 1},
    {"LIGHT_DIFFUSE", 2},
    {"LIGHT_SPECULAR", 3},
    {nullptr, 0},
};

// Ambient, diffuse and specular have the same numbers as in kLightColors, while 4 and 5 exist in
// this table alone. A FamilyRule covers the members of one family, so it would not notice if the
// two tables drifted apart.
constexpr NumberConstant kLightProperties[] = {
    {"LIGHT_PROPERTY_AMBIENT", 1},   {"LIGHT_PROPERTY_DIFFUSE", 2},   {"LIGHT_PROPERTY_SPECULAR", 3},
    {"LIGHT_PROPERTY_INTENSITY", 4}, {"LIGHT_PROPERTY_DIRECTION", 5}, {nullptr, 0},
};

constexpr NumberConstant kEnvTypes[] = {
    {"ENVTYPE_MIRROR", 1},
    {"ENVTYPE_STENCIL", 2},
    {nullptr, 0},
};

// A single member still needs the closing entry: set_number_constants gets a bare pointer with no
// length and would read past the array without it.
constexpr NumberConstant kParticleEmitters[] = {
    {"PE_POINT", 1},
    {nullptr, 0},
};

constexpr NumberConstant kParticleAffectors[] = {
    {"PA_COLORFADER", 1},
    {"PA_DEFLECTORPLANE", 2},
    {"PA_DEVIANTDIRECTION", 3},
    {"PA_DIRECTIONRANDOMISER", 4},
    {"PA_LINEARFORCE", 5},
    {"PA_ROTATION", 6},
    {"PA_SCALE", 7},
    {nullptr, 0},
};

// Three prefixes with one member each share this table, and the value 1 with it. That is why the
// family is registered with kNone: kDistinct and kBits would both fail on the repeated value.
constexpr NumberConstant kParticleRendering[] = {
    {"FA_ADD", 1},
    {"BBT_POINT", 1},
    {"BBR_TEXCOORD", 1},
    {nullptr, 0},
};

constexpr NumberConstant kRenderFlags[] = {
    {"RENDER_NO_DEPTH", 1},
    {"RENDER_NO_LIGHTMAP_GENERATION", 2},
    {"RENDER_NO_SHADOW", 4},
    {nullptr, 0},
};

// Codes, not bits: RENDER_ORDER_BACKGROUND | RENDER_ORDER_FOREGROUND is 1 | 2 = 3, which is
// RENDER_ORDER_OVERLAY. Pick one value and do not combine them.
constexpr NumberConstant kRenderOrders[] = {
    {"RENDER_ORDER_DEFAULT", 0},
    {"RENDER_ORDER_BACKGROUND", 1},
    {"RENDER_ORDER_FOREGROUND", 2},
    {"RENDER_ORDER_OVERLAY", 3},
    {nullptr, 0},
};

constexpr NumberConstant kPostEffectFlags[] = {
    {"POST_EFFECT_NO_SHADER", 1},
    {"POST_EFFECT_CLEAR_TARGET", 2},
    {"POST_EFFECT_BLEND", 4},
    {nullptr, 0},
};

constexpr NumberConstant kResources[] = {
    {"RESOURCE_BITMAPIMAGE", 1},
    {"RESOURCE_TAMBLORE_EXTERN_MODEL_RESOURCE", 2},
    {"RESOURCE_TAMBLORE_EXTERN_ANIMATION_RESOURCE", 3},
    {nullptr, 0},
};

constexpr NumberConstant kLoadFlags[] = {
    {"LOAD_MANUALLY_PERMANENT", 1},
    {nullptr, 0},
};

constexpr NumberConstant kOperatingSystems[] = {
    {"OS_WINDOWS", 1},
    {"OS_IOS", 2},
    {nullptr, 0},
};

constexpr NumberConstant kBoundingAreaFlags[] = {
    {"FLAG_BA_GLOBAL_PLACEMENT", 1},
    {nullptr, 0},
};

constexpr NumberConstant kMoveHeaderFlags[] = {
    {"MOVEHEADER_WHOLE_IN_WINDOW", 1},
    {nullptr, 0},
};

// One bit per request, so LAYOUT_TOP with LAYOUT_FIT_WIDTH is 4 + 64 = 68. The values do not
// prevent contrary pairs: LAYOUT_LEFT with LAYOUT_RIGHT is simply 3.
constexpr NumberConstant kLayoutFlags[] = {
    {"LAYOUT_LEFT", 1},       {"LAYOUT_RIGHT", 2},        {"LAYOUT_TOP", 4},
    {"LAYOUT_BOTTOM", 8},     {"LAYOUT_CENTER_X", 16},    {"LAYOUT_CENTER_Y", 32},
    {"LAYOUT_FIT_WIDTH", 64}, {"LAYOUT_FIT_HEIGHT", 128}, {nullptr, 0},
};

// FONT_NORMAL is the zero member and adds nothing when combined; bold italic is 1 + 2 = 3.
constexpr NumberConstant kFontStyles[] = {
    {"FONT_NORMAL", 0},    {"FONT_BOLD", 1},      {"FONT_ITALIC", 2},
    {"FONT_UNDERLINE", 4}, {"FONT_STRIKEOUT", 8}, {nullptr, 0},
};

// Positions in a projection list (near, far, aspect, field of view, ...).
constexpr NumberConstant kProjections[] = {
    {"PROJ_NEAR", 1},
    {"PROJ_FAR", 2},
    {"PROJ_ASPECT", 3},
    {"PROJ_FOV", 4},
    {"PROJ_LEFT", 5},
    {"PROJ_TOP", 6},
    {"PROJ_RIGHT", 7},
    {"PROJ_BOTTOM", 8},
    {"PROJ_PERSPECTIVE", 9},
    {"PROJ_BACKGROUND_NEAR", 10},
    {"PROJ_BACKGROUND_FAR", 11},
    {nullptr, 0},
};

// Numbered like kLightVectors: eye 1, target 2, up 3. Nothing ties the two tables together, so a
// change to one leaves the other as it was.
constexpr NumberConstant kCameraVectors[] = {
    {"CAM_EYE", 1},
    {"CAM_TARGET", 2},
    {"CAM_UP", 3},
    {nullptr, 0},
};

constexpr NumberConstant kCameraFlags[] = {
    {"CAMFLAG_MAIN", 1}, {"CAMFLAG_NO_CULLING", 2}, {"CAMFLAG_NO_SHADOW", 4}, {"CAMFLAG_NO_POST_EFFECT", 8},
    {nullptr, 0},
};

constexpr NumberConstant kMotionKinds[] = {
    {"MOTION_POSITION", 1},
    {"MOTION_ROTATION", 2},
    {"MOTION_SCALE", 3},
    {nullptr, 0},
};

// The bit for a kind in kMotionKinds is 1 << (kind - 1): scale is kind 3 and flag 4. Position and
// rotation have the same number in both tables, so mixing up a kind and a flag shows first with
// scale.
constexpr NumberConstant kMotionFlags[] = {
    {"MOTION_FLAG_POSITION", 1},
    {"MOTION_FLAG_ROTATION", 2},
    {"MOTION_FLAG_SCALE", 4},
    {nullptr, 0},
};

// Kinds are alternatives, while the flags in the next table can be combined. The numbers overlap:
// 1 is NETWORK_TCP here and NETWORK_FLAG_SSL there, and a bitwise or of TCP and UDP would read as
// NETWORK_HTTP.
constexpr NumberConstant kNetworkKinds[] = {
    {"NETWORK_TCP", 1},
    {"NETWORK_UDP", 2},
    {"NETWORK_HTTP", 3},
    {nullptr, 0},
};

constexpr NumberConstant kNetworkFlags[] = {
    {"NETWORK_FLAG_SSL", 1},
    {"NETWORK_FLAG_ENCRYPT", 2},
    {nullptr, 0},
};

// TIMER_DEFAULT is the zero member, meaning that neither bit is set; both options together are 1 +
// 2 = 3.
constexpr NumberConstant kTimerFlags[] = {
    {"TIMER_DEFAULT", 0},
    {"TIMER_CONTENTS_TIME", 1},
    {"TIMER_NO_CATCH_UP", 2},
    {nullptr, 0},
};

constexpr NumberConstant kScrollBarParts[] = {
    {"SCROLLBAR_THUMB", 1},
    {"SCROLLBAR_INCREASER", 2},
    {"SCROLLBAR_DECREASER", 3},
    {nullptr, 0},
};

constexpr NumberConstant kRegistryKinds[] = {
    {"REG_NUMBER", 1},
    {"REG_STRING", 2},
    {nullptr, 0},
};

constexpr NumberConstant kFolders[] = {
    {"FOLDER_DOCUMENTS", 1}, {"FOLDER_APPDATA", 2}, {"FOLDER_TEMP", 3}, {"FOLDER_DESKTOP", 4}, {nullptr, 0},
};

// Both billboard families travel in 16-bit halves of one number.
constexpr NumberConstant kBillboards[] = {
    {"BILLBOARD_FACE_CAMERA", 1},
    {"BILLBOARD_AXIS", 2},
    {nullptr, 0},
};

// Position, rotation and scale are numbered as in kMotionKinds; 4 has no counterpart there.
constexpr NumberConstant kBoneCustomizing[] = {
    {"BONE_CUSTOM_POSITION", 1},
    {"BONE_CUSTOM_ROTATION", 2},
    {"BONE_CUSTOM_SCALE", 3},
    {"BONE_CUSTOM_BILLBOARD", 4},
    {nullptr, 0},
};

constexpr NumberConstant kEffects[] = {
    {"EFFECT_COLOR", 1},
    {"EFFECT_ADD_COLOR", 2},
    {nullptr, 0},
};

// The Windows message-box styles.
constexpr NumberConstant kMessageBoxes[] = {
    {"MESSAGEBOX_OK", 0}, {"MESSAGEBOX_OKCANCEL", 1}, {"MESSAGEBOX_YESNOCANCEL", 3}, {"MESSAGEBOX_YESNO", 4},
    {nullptr, 0},
};

// Bits, so that a search can ask for both: FIND_ALL in kCombinations is union_of this table, 1 | 2
// = 3, and follows any mode added here.
constexpr NumberConstant kFindModes[] = {
    {"FIND_FILE", 1},
    {"FIND_FOLDER", 2},
    {nullptr, 0},
};

constexpr NumberConstant kOptionFlags[] = {
    {"ETC_OPTION_SHOW_FPS", 1},
    {"ETC_OPTION_SHOW_BOUNDING", 2},
    {"ETC_OPTION_WIREFRAME", 4},
    {nullptr, 0},
};

// Alternatives, not bits, like the brush modes below: raise | lower is 1 | 2 = 3, which is
// MODIFY_HEIGHT_FLATTEN.
constexpr NumberConstant kHeightModes[] = {
    {"MODIFY_HEIGHT_RAISE", 1},
    {"MODIFY_HEIGHT_LOWER", 2},
    {"MODIFY_HEIGHT_FLATTEN", 3},
    {"MODIFY_HEIGHT_SMOOTH", 4},
    {nullptr, 0},
};

constexpr NumberConstant kBrushModes[] = {
    {"BRUSH_ADD", 1},
    {"BRUSH_SUBTRACT", 2},
    {"BRUSH_REPLACE", 3},
    {nullptr, 0},
};

// The union of a family's bits.
constexpr double union_of(const NumberConstant* list) {
  // The bits are gathered in an integer because C++ has no bitwise or for double. For kFindModes
  // the value goes 0, 1, 3; a list with nothing but its closing entry gives 0.
  long long bits = 0;
  // The cast drops any fraction, so the result is meaningful for families of whole numbers, such
  // as those under kBits.
  for (; list->name; ++list) bits |= static_cast<long long>(list->value);
  // Back to double, the type of NumberConstant::value. A double holds whole numbers up to 2^53
  // exactly, so masks of this size lose nothing.
  return static_cast<double>(bits);
}

// Values made of the bits of other families; the tests check their relations.
constexpr NumberConstant kCombinations[] = {
    {"FLAG_HIDE_BUT_PICKUP", 193},  // not render, not collision, not culling
    {"FLAG_HIDE", 225},             // the same and not pickup
    {"CLEAR_ALL", 255},
    {"MATERIAL_ALL_MASK", union_of(kMaterialBits)},
    {"FIND_ALL", union_of(kFindModes)},
    {nullptr, 0},
};

// The GUI component types; a new GUI component type belongs here.
constexpr const char* kGuiFoidNames[] = {
    "FOID_GUI_OBJECT", "FOID_BUTTON",     "FOID_FRAME",  "FOID_FRAME_BASE", "FOID_VIEW",       "FOID_EDIT_BOX",
    "FOID_LIST_BOX",   "FOID_SCROLL_BAR", "FOID_WINDOW", "FOID_SUBWINDOW",  "FOID_TAB_HEADER",
};

// A misspelt name stops the build: the throw is not a constant expression.
constexpr double foid_value(std::string_view name) {
  // A linear search is enough, since the calls here are evaluated during the build. Comparing
  // through string_view compares the characters; comparing the two pointers would not tell whether
  // the names are equal.
  for (const NumberConstant* c = kFoids; c->name; ++c)
    if (name == c->name) return c->value;
  throw "unknown FOID";
}

template <std::size_t... I>
constexpr auto gui_foids(std::index_sequence<I...>) {
  // Expands to one foid_value call per position, in the order of the names: for I = 1 the name is
  // FOID_BUTTON and the element 65565.
  return std::array<double, sizeof...(I)>{foid_value(kGuiFoidNames[I])...};
}
// Being constexpr forces the lookups into the build, which is what makes an unknown name a compile
// error instead of a throw at run time. With eleven names the sequence is 0 to 10.
constexpr auto kGuiFoids = gui_foids(std::make_index_sequence<std::size(kGuiFoidNames)>());

// IsGUI(FOID_TypeID): true exactly for the GUI component types; anything that
// is not a number, nothing included, is not one.
int IsGUI(lua_State* L) {
  // lua_type is used and not lua_isnumber, because the latter also accepts text that converts to a
  // number: 65565 gives true, the string "65565" false. A missing argument has type LUA_TNONE and
  // gives false as well. The type test comes first, so lua_tonumber sees real numbers only.
  lua_pushboolean(L, lua_type(L, 1) == LUA_TNUMBER && is_gui_foid(lua_tonumber(L, 1)));
  return 1;
}

// A number (or a text that reads as one, as arithmetic would take it) times
// the factor; nothing for any other value.
template <const double& Factor>
int scaled(lua_State* L) {
  // Left unset on purpose until read_number reports success; the early return below keeps it from
  // being used otherwise.
  lua_Number n;
  // Returning 0 means no results, so a script that assigns the call gets nil, and no error is
  // raised here.
  if (!lua::read_number(L, 1, &n)) return 0;
  // With kRad2Ang, 3.1415926 becomes about 180; with kAng2Rad, 180 becomes 3.14159256. The factors
  // are rounded, so converting there and back need not return exactly the same number.
  lua_pushnumber(L, n * Factor);
  return 1;
}

// The two conversions share one body: scaled is instantiated once per factor, which makes each a
// plain C function with its factor built in and no upvalue to set. The null pair ends the list for
// set_functions.
const luaL_Reg kFunctions[] = {
    {"IsGUI", lua::guarded<IsGUI>},
    {"RadianToDegree", lua::guarded<scaled<kRad2Ang>>},
    {"Degree2Radian", lua::guarded<scaled<kAng2Rad>>},
    {nullptr, nullptr},
};

// Builds the 4 x 4 identity as a flat array of 16 numbers and stores it in the namespace. ns must
// be an absolute index: the new table is pushed before ns is used, so a negative index would then
// mean another slot.
void set_identity_matrix(lua_State* L, int ns) {
  // Reserves 16 array slots and no hash slots, so filling the table does not make it grow.
  lua_createtable(L, 16, 0);
  for (int k = 1; k <= 16; ++k) {
    // Neighbouring diagonal elements of a flat 4 x 4 matrix are 5 apart, whether it is read by
    // rows or by columns. For k = 6, 5 % 5 is 0 and the element is 1; for k = 7, 6 % 5 is 1 and it
    // is 0.
    lua_pushinteger(L, (k - 1) % 5 == 0 ? 1 : 0);  // the diagonal: elements 1, 6, 11, 16
    // The value is on top and the table just below it, hence -2. lua_rawseti pops the value, so
    // the table is on top again for the next round.
    lua_rawseti(L, -2, k);
  }
  lua::set_field(L, ns, "IDENTITY_MAT");
}

}  // namespace

// The register that open_constants walks: a table without a row here never reaches the namespace.
// Rows are written in order into one table, so a name repeated in a later family would replace the
// earlier value, and names must be unique across families. Cursors have kNone because two range
// starts are both 0. The extern declaration in constants.h gives this const array external
// linkage.
const ConstantFamily kConstantFamilies[] = {
    {"general", kGeneral, FamilyRule::kNone, false},
    {"result codes", kResults, FamilyRule::kDistinct, false},
    {"logic object types", kLogicObjectTypes, FamilyRule::kDistinct, false},
    {"base controller modes", kControlModes, FamilyRule::kBits, false},
    {"clear modes", kClearModes, FamilyRule::kBits, false},
    {"contents-time modes", kContentsTimeModes, FamilyRule::kBits, false},
    {"component types", kFoids, FamilyRule::kDistinct, false},
    {"node flags", kNodeFlags, FamilyRule::kBits, false},
    {"key codes", kKeys, FamilyRule::kDistinct, false},
    {"animation slots", kAnimationSlots, FamilyRule::kDistinct, false},
    {"combined values", kCombinations, FamilyRule::kNone, false},
    {"model slots", kModelSlots, FamilyRule::kDistinct, true},
    {"messages", kMessages, FamilyRule::kDistinct, true},
    {"material bits", kMaterialBits, FamilyRule::kBits, true},
    {"material parameter types", kMaterialParams, FamilyRule::kDistinct, true},
    {"shader variables", kShaderVariables, FamilyRule::kDistinct, true},
    {"texture properties", kTextureProperties, FamilyRule::kBits, true},
    {"custom shader code slots", kCustomShaderCodes, FamilyRule::kDistinct, true},
    {"custom modes", kCustomModes, FamilyRule::kBits, true},
    {"text layouts", kTextLayouts, FamilyRule::kBits, true},
    {"collision checks", kCollisionChecks, FamilyRule::kBits, true},
    {"cursors", kCursors, FamilyRule::kNone, true},
    {"list-box icons", kListBoxIcons, FamilyRule::kDistinct, true},
    {"toggle kinds", kToggles, FamilyRule::kDistinct, true},
    {"light kinds", kLightKinds, FamilyRule::kDistinct, true},
    {"light vectors", kLightVectors, FamilyRule::kDistinct, true},
    {"light colours", kLightColors, FamilyRule::kDistinct, true},
    {"light properties", kLightProperties, FamilyRule::kDistinct, true},
    {"environment maps", kEnvTypes, FamilyRule::kDistinct, true},
    {"particle emitters", kParticleEmitters, FamilyRule::kDistinct, true},
    {"particle affectors", kParticleAffectors, FamilyRule::kDistinct, true},
    {"particle rendering", kParticleRendering, FamilyRule::kNone, true},
    {"render flags", kRenderFlags, FamilyRule::kBits, true},
    {"render orders", kRenderOrders, FamilyRule::kDistinct, true},
    {"post-effect flags", kPostEffectFlags, FamilyRule::kBits, true},
    {"resources", kResources, FamilyRule::kDistinct, true},
    {"load flags", kLoadFlags, FamilyRule::kBits, true},
    {"operating systems", kOperatingSystems, FamilyRule::kDistinct, true},
    {"bounding-area flags", kBoundingAreaFlags, FamilyRule::kBits, true},
    {"move-header flags", kMoveHeaderFlags, FamilyRule::kBits, true},
    {"layout flags", kLayoutFlags, FamilyRule::kBits, true},
    {"font styles", kFontStyles, FamilyRule::kBits, true},
    {"projection values", kProjections, FamilyRule::kDistinct, true},
    {"camera vectors", kCameraVectors, FamilyRule::kDistinct, true},
    {"camera flags", kCameraFlags, FamilyRule::kBits, true},
    {"motion kinds", kMotionKinds, FamilyRule::kDistinct, true},
    {"motion flags", kMotionFlags, FamilyRule::kBits, true},
    {"network kinds", kNetworkKinds, FamilyRule::kDistinct, true},
    {"network flags", kNetworkFlags, FamilyRule::kBits, true},
    {"timer flags", kTimerFlags, FamilyRule::kBits, true},
    {"scroll-bar parts", kScrollBarParts, FamilyRule::kDistinct, true},
    {"registry kinds", kRegistryKinds, FamilyRule::kDistinct, true},
    {"folders", kFolders, FamilyRule::kDistinct, true},
    {"billboard kinds", kBillboards, FamilyRule::kDistinct, true},
    {"bone customizing kinds", kBoneCustomizing, FamilyRule::kDistinct, true},
    {"effects", kEffects, FamilyRule::kDistinct, true},
    {"message boxes", kMessageBoxes, FamilyRule::kDistinct, true},
    {"find modes", kFindModes, FamilyRule::kBits, true},
    {"additional option flags", kOptionFlags, FamilyRule::kBits, true},
    {"terrain height modes", kHeightModes, FamilyRule::kDistinct, true},
    {"terrain brush modes", kBrushModes, FamilyRule::kDistinct, true},
    {nullptr, nullptr, FamilyRule::kNone, false},
};

// Exact comparison of doubles is right here, because the ids are whole numbers that a double holds
// exactly. A fraction such as 65565.5 matches nothing, and neither does NaN, which is unequal to
// everything.
bool is_gui_foid(double foid) {
  for (double g : kGuiFoids)
    if (foid == g) return true;
  return false;
}

// Writes into the table given by the caller and depends on the closing entry to stop; an empty
// list, with just that entry, changes nothing.
void set_number_constants(lua_State* L, int t, const NumberConstant* list) {
  // Fixes a relative index before anything is pushed. With t = -1 and three values on the stack it
  // becomes 3; left at -1, it would mean the number pushed in the loop and not the table.
  t = lua_absindex(L, t);
  for (; list->name; ++list) {
    lua::push_number(L, list->value);
    lua::set_field(L, t, list->name);
  }
}

// Fills the namespace with the number families, the delimiter, the identity matrix and the
// functions. ns has to be absolute, as it is used again after values have been pushed.
void open_constants(lua_State* L, int ns) {
  // Only the members are used here; rule and engine_chosen are not consulted, so a family that
  // breaks its rule is still installed without complaint.
  for (const ConstantFamily* f = kConstantFamilies; f->name; ++f) set_number_constants(L, ns, f->members);
  // Set by hand because NumberConstant can hold numbers only, and this one is a string, a single
  // space.
  lua_pushliteral(L, " ");
  lua::set_field(L, ns, "DEFAULT_DELIMITER");
  set_identity_matrix(L, ns);
  lua::set_functions(L, ns, kFunctions);
}

}  // namespace zolk
