/*
 * Gives members of a namespace table a second, older name, driven by a static list of name pairs.
 * One pass walks the list from top to bottom, looks up the current name and stores what it finds
 * under the old one. Each pair sees what earlier pairs wrote, so an alias may itself be the source
 * of a later alias. The values are taken once, so the members must already be in the table when
 * the pass runs, and replacing one afterwards leaves its old name on the previous value.
 */
#include "core/aliases.h"

#include "lua/table.h"

namespace zolk {
namespace {

// One pair of member names. Both fields are plain strings, so the compiler accepts them swapped;
// the lookup would then ask for the old name and, finding nil, skip the pair without a message.
struct Alias {
  const char* old_name;
  const char* current;
};

// Old name, then the member it repeats. Order matters where an alias is
// defined through another alias (MSG_MOVE_IN_OUT_MYOBB after
// MSG_COLLIDED_BY_OTHER). A target not defined by this build is skipped.
const Alias kAliases[] = {
    // Constants.
    {"MSG_CHANGE_BOUNDING_AREA", "MSG_BOUNDING_AREA_CHANGED"},
    {"MSG_CHANGE_BOUNDING_AREA_3D", "MSG_3D_BOUNDING_AREA_CHANGED"},
    {"MSG_LISTBOX_SELECT_ITEM", "MSG_LISTBOX_ITEM_SELECTED"},
    {"MSG_LISTBOX_DESELECT_ITEM", "MSG_LISTBOX_ITEM_DESELECTED"},
    {"MSG_LISTBOX_ENTER_ITEM", "MSG_LISTBOX_ITEM_ENTERED"},
    {"MSG_LISTBOX_LEAVE_ITEM", "MSG_LISTBOX_ITEM_LEFT"},
    {"MSG_LISTBOX_CLICK_ITEM", "MSG_LISTBOX_ITEM_CLICKED"},
    {"MSG_LISTBOX_DBCLICK_ITEM", "MSG_LISTBOX_ITEM_DBCLICKED"},
    {"MSG_RETURN_ON_EDITBOX", "MSG_EDITBOX_SUBMITTED"},
    {"MSG_COLLISION", "MSG_COLLISION_TO_TARGET"},
    {"MSG_COLLIDED_BY_OTHER", "MSG_COLLISION_TO_ME"},
    {"MSG_MOVE_IN_OUT_MYOBB", "MSG_COLLIDED_BY_OTHER"},
    {"MSG_NOTIFY_SET_FOCUSED", "MSG_FOCUSED"},
    {"MSG_NOTIFY_RESET_FOCUSED", "MSG_UNFOCUSED"},
    {"FOID_RENDER_SCREEN", "FOID_POST_EFFECTOR"},
    {"RENDER_NOT_GENERATING_LIGHTMAP", "RENDER_NO_LIGHTMAP_GENERATION"},
    {"RENDER_HAS_NO_SHADOW", "RENDER_NO_SHADOW"},
    {"FLAG_HIDE_NOT_PICKUP", "FLAG_HIDE_BUT_PICKUP"},
    {"TL_LEFT", "TEXTLAYOUT_LEFT"},
    {"TL_RIGHT", "TEXTLAYOUT_RIGHT"},
    {"TL_TOP", "TEXTLAYOUT_TOP"},
    {"TL_BOTTOM", "TEXTLAYOUT_BOTTOM"},
    {"TL_RECT_FIT_TEXT", "TEXTLAYOUT_WRAP_TEXT"},
    {"WHITERGB", "WHITECOLOR"},
    {"BLACKRGB", "BLACKCOLOR"},
    // Operations.
    {"TableCount", "GetTableSize"},
    {"IsSetBit", "IsBitSet"},
    {"CompareVec3", "Vec3Compare"},
    {"CompareVec", "CompareArray"},
    {"MakeGraphicObject", "MakeOnePropOfGraphicObject"},
    {"MakeBoundingRect", "MakeOnePropOfBoundingRect"},
    {"MakeBoundingInterfaceFor3D", "MakeOnePropOfBoundingInterfaceFor3D"},
    {"MakeBoundingSphere", "MakeOnePropOfBoundingSphere"},
    {"MakeBoundingBox", "MakeOnePropOfBoundingBox"},
    {"MakeRenderResource", "MakeOnePropOfRenderResource"},
    {"MakePosition", "MakeOnePropOfPosition"},
    {"MakeMotionObject", "MakeOnePropOfMotion"},
    {"MakeEffectColor", "MakeOnePropOfEffectColor"},
    {"MakeRenderObject", "MakeOnePropOfRenderObject"},
    {"MakeRender2DDefault", "MakeOnePropOfRender2DWithImage"},
    {"MakeRender2DTextDefault", "MakeOnePropOfRender2DWithText"},
    {"MakeRender2DWithText", "MakeOnePropOfRender2DWithImageText"},
    {"MakeRender2DColor", "MakeOnePropOfRender2DWithColor"},
    {"MakeRender2DRedirection", "MakeOnePropOfRender2DWithRedirection"},
    {"MakeRender2DGradationColor", "MakeOnePropOfRender2DWithGradationColor"},
    {"MakeRender2DImageWithGradationColor", "MakeOnePropOfRender2DWithImageGradationColor"},
    {"MakeRender2DPattern", "MakeOnePropOfRender2DWithPatternImage"},
    {"MakeRender2DPatternWithText", "MakeOnePropOfRender2DWithPatternImageText"},
    {"MakeRender3D", "MakeOnePropOfRender3D"},
    {"MakeNodeObject", "MakeOnePropOfNodeObject"},
    {"MakeFrameBase", "MakeOnePropOfFrameBase"},
    {"MakeStaticResource", "MakeOnePropOfRenderResourceWithSimpleStaticModel"},
    {"MakeBodyList", "MakeOnePropOfBodyList"},
    {"MakeAnimationList", "MakeOnePropOfAnimationList"},
    {"MakeSimpleAnimResource", "MakeOnePropOfRenderResourceWithSimpleAnimatingModel"},
    {"MakeSimpleMorphingAnimResource", "MakeOnePropOfRenderResourceWithSimpleMorphingModel"},
    {"MakeTerrain", "MakeOnePropOfTerrain"},
    {"MakeEditBox", "MakeOnePropOfEditBox"},
    {"MakeListBox", "MakeOnePropOfListBox"},
    {"MakeDirectionalLight", "MakeOnePropOfLightDirectional"},
    {"MakeMoveHeader", "MakeOnePropOfMoveHeader"},
    {"Make3DView", "MakePropsOf3DView"},
    {"MakePatternFrame", "MakePropsOfFrameWithPatternImage"},
    {"MakeColorFrame", "MakePropsOfFrameWithColor"},
    {"Make2DGUIColor", "MakePropsOfGUIWithColor"},
    {"MakeCamera", "MakePropsOfCameraInSimple"},
    {"MakeDetailCamera", "MakePropsOfCameraInDetail"},
    {"MakeBox", "MakePropsOfBox"},
    {"MakeGrid", "MakePropsOfGrid"},
    {"MakeButtonOnly", "MakeOnePropOfButton"},
    {"MakeButton", "MakePropsOfButton"},
    {"Make2DGUISimple", "MakePropsOfGUIWithImage"},
    {"Make2DGUIGradationColor", "MakePropsOfGUIWithGradationColor"},
    {"Make2DGUIRedirection", "MakePropsOfGUIWithRedirection"},
    {"Make2DGUIPattern", "MakePropsOfGUIWithPatternImage"},
    {"Make2DTextSimple", "MakePropsOfGUIWithText"},
    {"MakeHorizontalSlider", "MakePropsOfHorizontalSlider"},
    {"MakeFlash", "MakeOnePropOfFlash"},
    {"MakeX3D", "MakeOnePropOfX3D"},
    {"MakeEnvironmentMapManager", "MakeOnePropOfEnvironmentMapManager"},
    {"MakeOneZolkParticleEmitter", "MakeOnePropOfParticleEmitter"},
    {"MakeOneZolkParticleAnimator", "MakeOnePropOfParticleAnimator"},
    {"MakeOneZolkParticleRenderer", "MakeOnePropOfParticleRenderer"},
    {"MakeZolkParticleSystem", "MakeOnePropOfParticles"},
};

}  // namespace

// The value at ns must be a table or otherwise indexable, or the first lookup raises a Lua error.
// Running it again after more members have been added picks up pairs that were skipped before.
void open_aliases(lua_State* L, int ns) {
  // A relative index would stop meaning the namespace once a value is pushed: with ns = -1, the
  // lookup result itself becomes -1. With five values on the stack, -1 is turned into 5 here and
  // stays valid throughout the loop.
  ns = lua_absindex(L, ns);
  // Array order carries the chain: MSG_COLLISION_TO_ME is first copied to MSG_COLLIDED_BY_OTHER,
  // which the next pair copies to MSG_MOVE_IN_OUT_MYOBB. Reversed, the second name could be looked
  // up before it exists and be skipped.
  for (const Alias& a : kAliases) {
    lua_getfield(L, ns, a.current);
    // Only nil counts as missing, so a member holding false still gets its alias. A skipped pair
    // leaves any existing member under the old name untouched, and the pop keeps skipped pairs
    // from piling nils on the stack.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    // For TableCount, the function found under GetTableSize is on top of the stack here; functions
    // are references, so both names compare equal.
    lua::set_field(L, ns, a.old_name);
  }
}

}  // namespace zolk
