// The components almost every graphic object carries: the graphic-object
// header, bounding shapes, render resource, the render-object record (render
// flags and effect colour, merged in place), position with layout, motion and
// node flags.
#include "props/core_components.h"

#include "props/record.h"

namespace zolk::props {
namespace {

// ------------------------------------------------------------ records ----

constexpr auto kGraphicObject = record("CGraphicObject",
    variant("1", is_nil(3)), num(1), num(2),
    variant("CGraphicObject-2"), num(1), num(2), num(3), num(4, def(0)));

// A 2D rectangle; the short form when no colour, fill or flag is supplied.
constexpr auto kBoundingRect = record("CBoundingInterface",
    variant("1", all_of(is_nil(5), is_nil(6), is_nil(7))), nums(1, 4),
    variant("CBoundingInterface-2"), nums(1, 4),
        colour(5, def(argb(255, 0, 0, 0))), boolean(6, def(false)), num(7, def(0)));

// The interface record that accompanies a 3D bounding shape.
constexpr auto kBoundingInterface3D = record("CBoundingInterface",
    variant("CBoundingInterface-2"), lit(0), lit(0), lit(1), lit(1),
        colour(1, def(xrgb(0, 0, 0))), boolean(2, def(false)), num(3, def(0)));

constexpr auto kBoundingSphere = record("CBoundingSphere",
    variant("1"), nums(1, 4));

constexpr auto kBoundingBox = record("CBoundingBox",
    variant("CBoundingBox-v001"), nums(1, 6), num(10, def(1)));

// The own transform follows as position, rotation and scale (the false says:
// not as a matrix) when all three vectors are supplied.
constexpr auto kRenderResource = record("CRenderResource",
    variant("CRenderResource-4"), boolean(1, def(false)), boolean(2, def(false)), num(4, def(1)),
    flag(all_of(not_nil(5), not_nil(6), not_nil(7))),
        lit(false), elems(5, 1, 3), elems(6, 1, 3), elems(7, 1, 3),
    end_());

// "CRenderObject" as the effect colour writes it on an empty slot: red, green,
// blue, alpha (0 to 1), applyToAllChilds.
constexpr auto kRenderObjectColour = record("CRenderObject",
    variant("1"), nums(1, 4), boolean(5, def(false)));

// ... and as the render flags write it: white, applyToAllChilds, flags.
constexpr auto kRenderObjectFlags = record("CRenderObject",
    variant("CRenderObject-2"), lit(1), lit(1), lit(1), lit(1), boolean(2, def(false)), num(1, def(0)));

constexpr auto kPosition = record("CPositionObject",
    variant("CPositionObject-2"), nums(1, 9), boolean(10, def(false)),
    bool_of(any_of(positive(11), not_nil(15))),            // has layout
    flag(all_of(not_nil(12), not_nil(13), not_nil(14))),   // has adjusted original
        all_elems(12, 3), all_elems(13, 3), all_elems(14, 3),
    end_());

// Written by MakeOnePropOfPosition from its 15th and 11th arguments.
constexpr auto kLayout = record("CLayoutObject",
    variant("CLayoutObject-2"), num(15, def(-1)), num(11, def(0)));

constexpr SumTerm kMotionChecks[] = {
    {truthy(1), "COLLISION_CHECK_HAS_BASE_ALTITUDE"},
    {truthy(2), "COLLISION_CHECK_AVATAR"},
    {truthy(3), "COLLISION_CHECK_HAS_GRAVITY"},
    {truthy(5), "COLLISION_CHECK_NOMOVING"},
    {truthy(6), "COLLISION_CHECK_BOX"},
};

// No motion values, the check flag, then one group per argument given; a
// reader learns which groups follow from the bits of the check flag.
constexpr auto kMotion = record("CMotionObject",
    variant("CMotionObject-v001"), lit(0), sum(kMotionChecks),
    when(truthy(2), at(3, "COLLISION_CHECK_AVATAR")), num(2), end_(),
    when(truthy(1), at(3, "COLLISION_CHECK_HAS_BASE_ALTITUDE")),
        flag(is_table(1)), elems(1, 1, 4), else_(), num(1), end_(),
    end_(),
    when(truthy(3), at(3, "COLLISION_CHECK_HAS_GRAVITY")), lit(0), lit(0), num(3), end_(),
    when(truthy(6), at(3, "COLLISION_CHECK_BOX")), elems(6, 1, 6), end_(),
    value(4, kBool | kNumber, def(false)));

constexpr auto kNodeObject = record("CNodeObject",
    variant("1"), num(1));

// ------------------------------------------- the render-object merges ----
// "CRenderObject" is the one component changed in place when the set holds
// it already, so the two builders may run in either order and leave one
// record.

// Pushes the value at idx, or false when it is nil or false.
void push_or_false(lua_State* L, int idx) {
  if (lua_toboolean(L, idx))
    lua_pushvalue(L, idx);
  else
    lua_pushboolean(L, 0);
}

// Arguments: RENDER_TypeFlag, applyToAllChilds.
void render_flags(lua_State* L, const Frame& f, const RecordRef& rec) {
  if (push_record(L, f, rec) != LUA_TTABLE) {
    lua_pop(L, 1);
    write_record(L, f, rec);
    return;
  }
  int r = lua_gettop(L);
  bool through = ruled(L, r);
  push_tag(L, f, rec, 0);
  store(L, r, 1, through);
  push_or_false(L, f.slot(2));
  store(L, r, 6, through);
  int flags = f.slot(1);
  if (lua_toboolean(L, flags))
    lua_pushvalue(L, flags);
  else
    lua_pushinteger(L, 0);
  store(L, r, 7, through);
  lua_pop(L, 1);
}

// Arguments: color, applyToAllChilds.
void effect_colour(lua_State* L, const Frame& f, const RecordRef& rec) {
  int colour = f.slot(1);
  int top = lua_gettop(L);
  switch (lua_type(L, colour)) {
    case LUA_TNIL:
    case LUA_TNONE:
      for (int k = 0; k < 4; ++k) lua_pushinteger(L, 1);
      break;
    case LUA_TBOOLEAN:
      if (!lua_toboolean(L, colour)) {
        for (int k = 0; k < 4; ++k) lua_pushinteger(L, 1);
        break;
      }
      [[fallthrough]];
    default: {
      // Red, green, blue from elements 3 to 5, alpha from element 2, each
      // divided by 255; a channel that is not a number (or a colour that is
      // not a table) reads 0.
      bool list = lua_type(L, colour) == LUA_TTABLE;
      for (int element : {3, 4, 5, 2}) {
        lua_Number v = 0;
        if (list) {
          if (lua_rawgeti(L, colour, element) == LUA_TNUMBER) v = lua_tonumber(L, -1);
          lua_pop(L, 1);
        }
        lua_pushnumber(L, v / 255);
      }
      break;
    }
  }
  lua_pushvalue(L, f.slot(2));
  if (push_record(L, f, rec) == LUA_TTABLE) {
    int r = lua_gettop(L);
    bool through = ruled(L, r);
    for (int k = 1; k <= 4; ++k) {
      lua_pushvalue(L, top + k);
      store(L, r, k + 1, through);
    }
    push_or_false(L, top + 5);
    store(L, r, 6, through);
  } else {
    // red, green, blue, alpha and applyToAllChilds are the record's arguments 1 to 5
    Frame own{f.data, top, f.nil_slot, nullptr, f.cache, f.names};
    write_record(L, own, rec);
  }
  lua_settop(L, top);
}

// ----------------------------------------------------------- builders ----

constexpr auto kMakeGraphicObject = builder("MakeOnePropOfGraphicObject", 4, write(kGraphicObject));
constexpr auto kMakeBoundingRect = builder("MakeOnePropOfBoundingRect", 7, write(kBoundingRect));
constexpr auto kMakeBoundingInterface3D =
    builder("MakeOnePropOfBoundingInterfaceFor3D", 3, write(kBoundingInterface3D));
constexpr auto kMakeBoundingSphere = builder("MakeOnePropOfBoundingSphere", 7,
    write(kBoundingSphere), write(kBoundingInterface3D, args(5, 6, 7)));
constexpr auto kMakeBoundingBox = builder("MakeOnePropOfBoundingBox", 10,
    write(kBoundingBox), write(kBoundingInterface3D, args(7, 8, 9)));
constexpr auto kMakeRenderResource = builder("MakeOnePropOfRenderResource", 7,
    write(kRenderResource), call_when(nonzero(3), render_flags, kRenderObjectFlags, args(3)));
constexpr auto kMakeRenderObject = builder("MakeOnePropOfRenderObject", 2, call(render_flags, kRenderObjectFlags));
constexpr auto kMakeEffectColor = builder("MakeOnePropOfEffectColor", 2, call(effect_colour, kRenderObjectColour));
constexpr auto kMakePosition = builder("MakeOnePropOfPosition", 15, write(kPosition), write(kLayout));
constexpr auto kMakeMotion = builder("MakeOnePropOfMotion", 6, write(kMotion));
constexpr auto kMakeNodeObject = builder("MakeOnePropOfNodeObject", 1, write(kNodeObject));

constexpr BuilderRef kBuilders[] = {
    kMakeGraphicObject, kMakeBoundingRect,   kMakeBoundingInterface3D, kMakeBoundingSphere,
    kMakeBoundingBox,   kMakeRenderResource, kMakeRenderObject,        kMakeEffectColor,
    kMakePosition,      kMakeMotion,         kMakeNodeObject,
};

}  // namespace

void open_core_components(lua_State* L, int ns) { define_builders(L, ns, kBuilders); }

}  // namespace zolk::props
