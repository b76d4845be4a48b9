// Class Base: the plain glue wrappers, declared as descriptors, and the filler
// that gathers every group of the class.
#include "classes/base.h"

#include "classes/glue_method.h"
#include "core/context.h"
#include "lua/args.h"

namespace zolk {
namespace {

using namespace gm;

// The manual-load flag: true is LOAD_MANUALLY_PERMANENT, false or absent 0,
// any other value (a load-flag constant) unchanged.
int push_load_flag(lua_State* L, int p) {
  // The type test has to come first, because lua_toboolean alone also accepts numbers, strings and
  // tables. A flag of 0 counts as true in Lua, so it skips both this branch and the next and is
  // passed on as the 0 it was. An absent argument is neither a boolean nor true and ends as 0.
  if (lua_isboolean(L, p) && lua_toboolean(L, p))
    push_member(L, "LOAD_MANUALLY_PERMANENT");
  else if (!lua_toboolean(L, p))
    lua_pushinteger(L, 0);
  else
    lua_pushvalue(L, p);
  // Whichever branch ran, one value was pushed, which keeps the glue arguments that follow in
  // their places.
  return 1;
}

// The bone-customizing type of a billboard: the billboard kind in the high
// word, BONE_CUSTOM_BILLBOARD in the low word (MakeDWord).
int push_billboard_type(lua_State* L, int p) {
  // push_member leaves a value on the stack even when the member is nil, so both failing cases
  // have one slot to clear. When the test passes, MakeDWord stays there as the function for the
  // lua_call below.
  if (push_member(L, "MakeDWord") == LUA_TNIL || !lua::is_callable(L, -1)) {
    lua_pop(L, 1);
    // A nil holds the argument's place. Pushing nothing would move the normal vector and
    // everything after it in GlueSetBillboard one glue parameter to the left.
    lua_pushnil(L);
    return 1;
  }
  // MakeDWord is already on the stack, so p has to be a positive argument index; -1 would now name
  // the function instead of the billboard kind.
  lua_pushvalue(L, p);
  // The kind goes first and this constant second; swapping the two pushes would exchange the
  // halves of the result.
  push_member(L, "BONE_CUSTOM_BILLBOARD");
  // The call is unprotected, so an error in MakeDWord passes on to the caller. Exactly one result
  // is kept, nil if the function returns none.
  lua_call(L, 2, 1);
  return 1;
}

// Shared by the three message entries that choose between a numeric and a string glue function by
// parameter 2.
constexpr const char kNotNumberOrString[] = "MSG_TypeIDorString is not number or string.";
constexpr const char kLoadingData[] = "instance or loading data";

// Each method entry gives the public name, the glue function and the glue's arguments in the
// glue's own order, which often differs from the caller's. GlueSetAnimation, for example, sends
// the ID, parameters 2 to 5, the negated 6, then 7 or 200, then 10, 8, 9, 11 and 12. The two
// extern loaders send parameter 4 before 3. Reordering a list therefore changes the call even
// though it still compiles.
constexpr GlueMethod kMethods[] = {
    // Messages and deletion. Messages sent by the framework carry the sender 0, 0.
    method("GlueSendMessage", "SendMessage", {constant(0), constant(0), id(), args(2, 4)})
        .needs(2)
        .missing_is("targetInstance or MSG_TypeIDorString")
        .by_message_type(2, "SendStringMessage", kNotNumberOrString),
    method("GlueSetMessageHandler", "RegisterMessage2", {id(), arg(2), target(3), args(4, 5)})
        .needs(2)
        .needs_id(3)
        .missing_is("senderInstance or MSG_TypeIDorString or receiverInstance")
        .by_message_type(2, "RegisterStringMessage2", kNotNumberOrString),
    method("GlueResetMessageHandler", "UnregisterMessage", {id(), arg(2), target(3)})
        .needs(2)
        .needs_id(3)
        .missing_is("senderInstance or MSG_TypeIDorString or receiverInstance")
        .by_message_type(2, "UnregisterStringMessage", kNotNumberOrString),
    method("GlueNotifyAllChilds", "NotifyAllChilds", {id(), args(2, 3)}).needs(2).missing_is("instance or MSG_TypeID"),
    method("GlueDelete", "SendMessage", {constant(0), constant(0), id(), constant(member("MSG_DELETE"))}),
    method("GlueRemoveNode", "RemoveNode", {id()}),

    // Timers. The delayed calls are in base_delay.cpp; the plain one forwards.
    method("GlueSetTimer", "SetLoopTimer", {id(), args(2, 5)})
        .needs(4)
        .missing_is("instance or functionName")
        .returns_param(2)
        .fails_with(kNil),
    method("GlueResetTimer", "ResetLoopTimer", {id(), arg(2)}),
    forward("GlueCallMethodWithDelay", "Base", "GlueCallMethodWithDelayNFlag",
            {arg(1), arg(2), constant(kNil), arg(3), rest(4)}),

    // Naming.
    method("GlueSetName", "SetInstanceName", {id(), arg(2)}),
    method("GlueGetName", "GetInstanceName", {id()}).returns_glue(),

    // Manual resource loading: path, kind, ID, callback, kind's values, flag, failure callback.
    method("GlueLoadManually", "LoadManually", {arg(2), arg(3), id(), arg(4), custom(5, push_load_flag), arg(6)})
        .needs(2, 3)
        .missing_is(kLoadingData)
        .returns_glue()
        .fails_with(kFalse),
    method("GlueLoadTambloreExternModelManually", "LoadManually",
           {arg(2), constant(member("RESOURCE_TAMBLORE_EXTERN_MODEL_RESOURCE")), id(), arg(4), arg(3),
            custom(5, push_load_flag), arg(6)})
        .needs(2, 4, 3)
        .missing_is(kLoadingData)
        .returns_glue()
        .fails_with(kFalse),
    method("GlueLoadTambloreExternAnimationManually", "LoadManually",
           {arg(2), constant(member("RESOURCE_TAMBLORE_EXTERN_ANIMATION_RESOURCE")), id(), arg(4), arg(3),
            custom(5, push_load_flag), arg(6)})
        .needs(2, 4, 3)
        .missing_is(kLoadingData)
        .returns_glue()
        .fails_with(kFalse),
    method("GlueLoadImageManually", "LoadManually",
           {arg(2), constant(member("RESOURCE_BITMAPIMAGE")), id(), args(3, 5), xyzw(6, 1), custom(7, push_load_flag),
            arg(8)})
        .needs(2, 3)
        .missing_is("instance or loading data or funcName")
        .returns_glue()
        .fails_with(kFalse),

    // Motion targets.
    method("GlueSetMoveTarget", "SetMoveTarget",
           {id(), target(2), arg(3), xyz(4, 0), xyz(5, 0), xyz(6, 1), xyz(7, 0), xyz(8, 0), xyz(9, 1)})
        .needs_id(2),
    method("GlueResetMoveTarget", "ResetMoveTarget", {id(), target(2)}).needs_id(2),

    // Animation. SetAnimation takes the restart flag negated, then the
    // interpolation time, then the model-set index before applyAbsolutely.
    method("GlueSetAnimation", "SetAnimation",
           {id(), args(2, 5), negated(6), arg_or(7, 200), arg(10), args(8, 9), args(11, 12)}),
    method("GlueResetAnimation", "StopAnimation", {id(), arg(2)}),
    method("GluePauseAnimation", "PauseAnimation", {id(), arg(2)}),
    method("GlueSetAnimationNotification", "SetAnimationNotification", {id(), args(2, 3), constant(kTrue)})
        .needs(2, 3)
        .missing_is("(instance or animFile or frameTime)"),
    method("GlueResetAnimationNotification", "SetAnimationNotification", {id(), args(2, 3), constant(kFalse)})
        .needs(2)
        .missing_is("(instance or animFile)"),
    method("GlueGetCurrentAnimationFrameTime", "GetCurrentAnimationFrameTime", {id(), arg(2)})
        .returns_glue()
        .fails_with(kNil),
    method("GlueSetAnimationFrameTime", "SetAnimationFrameTime", {id(), args(2, 4)}),
    method("GlueSetMotionByContentsTime", "SetMotionByContentsTime",
           {id(), arg(2), arg_or(3, member("CONTENTS_TIME_APPLY_MOTION"))}),

    // Bone customizing and billboards. A billboard is a bone-customizing entry
    // named after its bone.
    method("GlueSetBoneCustomizingData", "SetBoneCustomizingData",
           {id(), args(2, 4), xyz(5), arg(6), arg_if_nil(7, kTrue)})
        .needs(2, 4, 5)
        .missing_is("instance or customizingName or BONE_CUSTOM_TypeID or vec3"),
    method("GlueResetBoneCustomizingData", "ResetBoneCustomizingData", {id(), arg(2)})
        .needs(2)
        .missing_is("instance or customizingName"),
    method("GlueSetBillboard", "SetBoneCustomizingData",
           {id(), arg(2), arg(2), custom(3, push_billboard_type), xyz(4), constant(kFalse), constant(kTrue), xyz(5)})
        .needs(3, 4, 5)
        .missing_is("instance or BILLBOARD_TypeID or normalVector or axisOrUpVector"),
    forward("GlueResetBillboard", "Base", "GlueResetBoneCustomizingData", {arg(1), arg(2)})
        .returning(Returns::Nothing),
    method("GlueAttachBillboard", "AttachBillboard", {id(), xyz(2), arg_or(3, 1), arg_or(4, 1), rgb(5), arg(6)})
        .needs(2)
        .missing_is("instance or  pos"),
};

}  // namespace

// Fills one class table from four sources, the descriptor table above and three openers defined
// elsewhere. cls is handed unchanged to all of them, so it must still name the class table after
// each step; a step that left extra values on the stack would break a negative index.
void fill_base(lua_State* L, int cls) {
  // The name "Base" is also the one the two forward entries use to find their targets, so the
  // three must stay the same.
  gm::add_methods(L, cls, "Base", kMethods);
  open_base_property(L, cls);
  open_base_identity(L, cls);
  // The delayed calls come in here, after the descriptors, so GlueCallMethodWithDelay is
  // registered before this group is added and can only be used once this step has run.
  open_base_delay(L, cls);
}

}  // namespace zolk
