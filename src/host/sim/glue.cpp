// The trampoline every glue closure goes through, the arguments' readers of
// a call, and the table of every glue function the stand-in installs.
#include "host/sim/glue.h"

#include <cmath>

#include "host/sim/json.h"
#include "lua/text.h"

namespace zolk::sim {

// ---- the functions the stand-in does not model ----
// Each answers nothing (the neutral result) and logs once per name.

namespace {

// The null handler is the mark: glue_call sees it, sets Status::Unsupported and returns no
// results, unless a stub is set for the name. When one of these gets a real handler in a family
// table, its entry here has to go, or all_glue would hold the name twice.
const GlueFunction kUnsupported[] = {
    // animation and bones
    {"SetAnimation", nullptr}, {"StopAnimation", nullptr}, {"PauseAnimation", nullptr},
    {"SetAnimationNotification", nullptr}, {"GetCurrentAnimationFrameTime", nullptr},
    {"SetAnimationFrameTime", nullptr}, {"SetMotionByContentsTime", nullptr}, {"SetBoneCustomizingData", nullptr},
    {"ResetBoneCustomizingData", nullptr}, {"AttachBillboard", nullptr},
    // motion
    {"SetMoveTarget", nullptr}, {"ResetMoveTarget", nullptr}, {"SetDestinationTarget", nullptr},
    {"SetDestination", nullptr}, {"GetDestination", nullptr}, {"SetDirection", nullptr}, {"StopMoving", nullptr},
    {"SetSendMovingTimer", nullptr}, {"SetMotionData", nullptr}, {"GetMotionData", nullptr},
    {"SetLookatTarget", nullptr},
    // rendering and display
    {"SetRenderObjectFlag", nullptr}, {"ShowBoundingArea", nullptr}, {"GetBoundingArea", nullptr},
    {"CheckOcclusion", nullptr}, {"SetController", nullptr}, {"SetEffectMotion", nullptr},
    {"GetEffectMotion", nullptr}, {"SetSilhouette", nullptr}, {"SetMaterialMask", nullptr},
    {"SetShaderFlag", nullptr}, {"SetGraphicOption", nullptr}, {"SetETCOption", nullptr}, {"SaveScreen", nullptr},
    {"ChangeIMEMode", nullptr},
    // models and materials
    {"SetModel", nullptr}, {"ResetModel", nullptr}, {"ShowModel", nullptr}, {"HasModel", nullptr},
    {"SetMaterial", nullptr}, {"SetMaterialWithProperty", nullptr}, {"SetMaterialWithRedirection", nullptr},
    {"ResetMaterial", nullptr}, {"SetParticleMaterial", nullptr}, {"PlayParticleSystem", nullptr},
    {"SetColorAdjust", nullptr}, {"SetCubeMap", nullptr}, {"SetLightmap", nullptr},
    {"SetCustomShaderVariable", nullptr}, {"GetModelSlotList", nullptr}, {"GetTotalMaterialGroupList", nullptr},
    {"GetUsedMaterialBitList", nullptr}, {"GetMaterialData", nullptr}, {"SetMorphing", nullptr},
    {"ResetMorphing", nullptr}, {"SetMorphingFrame", nullptr},
    // model data
    {"GetTotalFace", nullptr}, {"GetTotalVertex", nullptr}, {"GetBoneData", nullptr},
    {"GetModelBoundingBox", nullptr}, {"GetUVRect", nullptr}, {"SplitOpaqueMesh", nullptr},
    {"GetVertexData", nullptr}, {"GetFaceData", nullptr}, {"GetMeshPlane", nullptr}, {"ModifyVertexData", nullptr},
    {"SaveModel", nullptr},
    // cameras, lights, terrain, views and picking
    {"SetCameraVector", nullptr}, {"GetCameraVector", nullptr}, {"SetCameraFlag", nullptr},
    {"SetFollowCamera", nullptr}, {"GetProjectionInfo", nullptr}, {"PickupPositionOnPlane", nullptr},
    {"GetPickupDataWith3DLine", nullptr}, {"GetFullMatrix", nullptr}, {"DumpOctree", nullptr},
    {"FindOctree", nullptr}, {"SnapShotOctree", nullptr}, {"SetLightVector", nullptr}, {"GetLightVector", nullptr},
    {"GetLightColor", nullptr}, {"GetLightProperties", nullptr}, {"ModifyHeight", nullptr},
    {"BrushMaterial", nullptr}, {"SaveTerrain", nullptr}, {"SaveTerrainTemporarily", nullptr},
    {"LoadTerrainTemporarily", nullptr}, {"DeleteTerrainTemporarily", nullptr},
    {"SetTerrainCursorMaterial", nullptr}, {"ShowTerrainCursor", nullptr}, {"GetTerrainHeight", nullptr},
    {"AttachCamera", nullptr}, {"GetCurrentCameraView", nullptr}, {"GetPickupDataFromView", nullptr},
    {"GetPickupData", nullptr}, {"GetScrollbarButton", nullptr}, {"SetClientBlockSize", nullptr},
    {"SetClientOctreeSize", nullptr},
    // network (the two channel makers answer in system.cpp)
    {"SendRequest", nullptr}, {"SetCryptorKey", nullptr}, {"CreateHandlerThread", nullptr},
    {"SetConnectorThread", nullptr}, {"SetNetworkUpdateTime", nullptr},
    // containers and binary data
    {"OpenImageContainer", nullptr}, {"InsertImageIntoContainer", nullptr}, {"CloseImageContainer", nullptr},
    {"OpenModelContainer", nullptr}, {"InsertMaterialIntoModelContainer", nullptr},
    {"InsertMeshIntoModelContainer", nullptr}, {"CloseModelContainer", nullptr}, {"SplitModelByBone", nullptr},
    {"ChangeFaceOrder", nullptr}, {"GetInt32", nullptr}, {"GetInt16", nullptr}, {"GetInt8", nullptr},
    {"GetFloat", nullptr}, {"GetString", nullptr}, {"GetBinaryBylstring", nullptr},
    // sound
    {"PlaySound", nullptr}, {"StopSound", nullptr}, {"PauseSound", nullptr}, {"SetSoundVolume", nullptr},
    // images, resources and shaders
    {"GetImageSize", nullptr}, {"GetImagePixel", nullptr}, {"GetRelativeImages", nullptr},
    {"GetUsedImageList", nullptr}, {"GetBoundingBoxOfModel", nullptr}, {"SplitAlphaChannel", nullptr},
    {"ReplaceImage", nullptr}, {"ChangeImage", nullptr}, {"CropImage", nullptr}, {"RegisterModel", nullptr},
    {"ChangeMaterialProperty", nullptr}, {"ReleaseResource", nullptr}, {"ReserveTexture", nullptr},
    {"DoResourceGarbageCollection", nullptr}, {"AddFont", nullptr}, {"SetImageContainer", nullptr},
    {"SaveGLES2Shader", nullptr}, {"RegisterShaderInfo", nullptr},
    // animation files
    {"GetAnimationFrame", nullptr}, {"GetAnimationBoneData", nullptr}, {"GetAnimationData", nullptr},
    {"SetAnimationFrame", nullptr}, {"SetAnimationData", nullptr}, {"SaveAnimation", nullptr},
};

}  // namespace

std::span<const GlueFunction> unsupported_glue() { return kUnsupported; }

// Built once, on the first call, in the order of the families listed. The entries point into the
// families' static arrays, so neither the table nor its pointers change afterwards.
const std::vector<const GlueFunction*>& all_glue() {
  static const std::vector<const GlueFunction*> table = [] {
    std::vector<const GlueFunction*> t;
    for (auto family : {object_glue, scene_glue, message_glue, timer_glue, loader_glue, gui_glue, time_glue,
                        system_glue, dialog_glue, database_glue, file_glue, unsupported_glue})
      for (const GlueFunction& f : family()) t.push_back(&f);
    return t;
  }();
  return table;
}

// The text a value has when a text is wanted: a text as it is, a number formatted by Lua's own
// rules, and nothing for nil or other kinds. Use Call::text instead where a number must not pass
// as text.
std::optional<std::string> text_form(const Value& v) {
  if (v.is_text()) return v.text;
  if (!v.is_number()) return std::nullopt;
  char buf[lua::kNumberTextSize];
  std::size_t n = lua::number_to_text(v.number(), buf);
  return std::string(buf, n);
}

// ---- a call's readers ----

const Value& Call::arg(int i) const {
  // Indexes start at 1, as in Lua. Anything out of range yields this shared nil, so readers
  // needn't check the argument count and the reference stays valid.
  static const Value kNil;
  return i >= 1 && static_cast<std::size_t>(i) <= args.size() ? args[static_cast<std::size_t>(i - 1)] : kNil;
}

bool Call::number(int i, double* out) const {
  const Value& v = arg(i);
  // On failure *out is left untouched, so a caller can preset a default.
  if (!v.is_number()) return false;
  *out = v.number();
  return true;
}

bool Call::whole(int i, std::int64_t* out) const { return arg(i).whole(out); }

// The pointer leads into the call's copied arguments and must not be kept beyond the call.
const std::string* Call::text(int i) const {
  const Value& v = arg(i);
  return v.is_text() ? &v.text : nullptr;
}

// A base ID takes two neighbouring arguments, i and i + 1, and both must be whole numbers;
// otherwise there is no ID at all, not a half-filled one.
std::optional<BaseID> Call::id(int i) const {
  BaseID id;
  if (!whole(i, &id.id1) || !whole(i + 1, &id.id2)) return std::nullopt;
  return id;
}

// Ends a call as failed: drops results given so far and puts in the ones the function's table
// entry prescribes. A handler may therefore fail after it has already given values, but must give
// none afterwards.
void Call::fail(Status s, std::string why) {
  status = s;
  ret.clear();
  switch (fn.failure) {
    case Failure::Nothing:
      break;
    case Failure::False:
      give_bool(false);
      break;
    case Failure::FalseText:
      give_bool(false);
      give_text(why);
      break;
    case Failure::MinusOne:
      give_int(-1);
      break;
  }
  // Moved last, because the FalseText case above still needs the text as a result.
  note = std::move(why);
}

// ---- the trampoline ----

namespace {

const char* kind_name(ObjectKind k) {
  switch (k) {
    case ObjectKind::Logic:
      return "a logic object";
    case ObjectKind::Graphic:
      return "a graphic object";
    case ObjectKind::Database:
      return "a database connection";
  }
  return "an object";
}

// Targets other than these three accept an object of any kind.
bool kind_fits(Target t, ObjectKind k) {
  switch (t) {
    case Target::Logic:
      return k == ObjectKind::Logic;
    case Target::Graphic:
      return k == ObjectKind::Graphic;
    case Target::Database:
      return k == ObjectKind::Database;
    default:
      return true;
  }
}

// Asked only after kind_fits said no, which happens just for Logic, Graphic and Database; that is
// why the last branch needs no test.
ObjectKind wanted_kind(Target t) {
  return t == Target::Logic ? ObjectKind::Logic : t == Target::Graphic ? ObjectKind::Graphic : ObjectKind::Database;
}

// Writes values as a JSON array, hiding those marked in secret, where bit i stands for the value
// at index i: a mask of 4 hides the third. A hidden nil is still written as null, so the trace
// shows whether a value was present.
void json_list(std::string& out, std::span<const Value> values, std::uint16_t secret) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    // The mask has 16 bits; the first test also keeps the shift within range for long lists.
    if (i < 16 && (secret >> i) & 1)
      out += values[i].is_nil() ? "null" : "\"***\"";
    else
      json_value(out, values[i]);
  }
  out += ']';
}

// Runs under the lua_pcall in push_staged, so a Lua error raised while pushing ends there. Such an
// error may jump out without running destructors, which is why this frame holds only a pointer to
// the values and owns nothing.
int push_values(lua_State* L) {
  auto* values = static_cast<std::vector<Value>*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  // This frame needs the room as well as the caller's.
  luaL_checkstack(L, static_cast<int>(values->size()) + LUA_MINSTACK, "too many results");
  for (const Value& v : *values) push(L, v);
  return static_cast<int>(values->size());
}

}  // namespace

// Upvalue 1 is the engine, upvalue 2 the index into its glue table. The work is split in two:
// glue_call does the C++ part and leaves its results in staged_, then push_staged moves them to
// the Lua stack once the handler's C++ objects are gone.
int glue_trampoline(lua_State* L) noexcept {
  auto* e = static_cast<Engine*>(lua_touserdata(L, lua_upvalueindex(1)));
  int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  if (e->glue_call(L, index) <= 0) return 0;
  return e->push_staged(L);
}

// Carries out one call: copy the arguments, pick stub, unsupported or handler, count the status,
// write the trace and stage the results. Returns how many are staged. Exceptions are caught here,
// as none may pass through Lua's frames.
int Engine::glue_call(lua_State* L, int index) noexcept {
  staged_.clear();
  if (index < 0 || static_cast<std::size_t>(index) >= glue_.size()) return 0;
  // The trace number is taken before the handler runs, so records made by nested calls get later
  // ones. Time and depth are noted now as well, since a handler such as a sleep can move the clock
  // before the line is written.
  std::uint64_t seq = trace_.open();
  std::int64_t t = now_;
  int depth = depth_;
  try {
    const GlueFunction& fn = *glue_[static_cast<std::size_t>(index)];
    GlueCount& count = glue_counts_[static_cast<std::size_t>(index)];
    ++count.calls;
    // The copies of the arguments live in a vector kept per nesting level,
    // so a call allocates no vector of its own.
    if (glue_depth_ >= arg_pool_.size()) arg_pool_.emplace_back();
    std::vector<Value>& args = arg_pool_[glue_depth_];
    // Lowers the depth again on every way out, exceptions included; otherwise later calls would
    // use ever higher pool levels.
    struct Level {
      std::size_t& depth;
      explicit Level(std::size_t& d) : depth(d) { ++depth; }
      ~Level() { --depth; }
    } level(glue_depth_);
    std::size_t n = static_cast<std::size_t>(lua_gettop(L));
    // The vector only grows. After a call with five arguments, one with two leaves three old
    // values behind, so the span in Call is cut to n.
    if (args.size() < n) args.resize(n);
    for (std::size_t i = 0; i < n; ++i) snapshot_into(L, static_cast<int>(i + 1), args[i]);
    Call c{*this, fn, std::span<const Value>(args.data(), n), {}, Status::Ok, {}, nullptr};
    // A stub wins over everything else: it also answers for functions without a handler, and the
    // base ID in front isn't checked.
    auto stub = stubs_.empty() ? stubs_.end() : stubs_.find(fn.name);
    if (stub != stubs_.end()) {
      // Copied, not moved, so the stub can answer the next call too.
      c.ret = stub->second;
      c.status = Status::Stubbed;
    } else if (!fn.handler) {
      c.status = Status::Unsupported;
      note_unsupported(fn.name);
    } else {
      bool fits = true;
      if (fn.target != Target::None) {
        std::optional<BaseID> id = c.id(1);
        Object* o = id ? find_object(*id) : nullptr;
        // Assume a misfit until the chain below reaches its end. An ID not found but known as
        // reissued counts as Dead, not as an error, just like an object that is found but no
        // longer alive; only a live object of the right kind becomes c.self.
        fits = false;
        if (!id)
          c.fail(Status::Error, "arguments 1 and 2 are no base ID");
        else if (!o && reissued(*id))
          c.fail(Status::Dead, "the object is deleted");
        else if (!o)
          c.fail(Status::Error, "no object has this base ID");
        else if (!o->alive)
          c.fail(Status::Dead, "the object is deleted");
        else if (!kind_fits(fn.target, o->kind))
          c.fail(Status::Error, std::string("the object is not ") + kind_name(wanted_kind(fn.target)));
        else {
          c.self = o;
          fits = true;
        }
      }
      if (fits) fn.handler(*this, c);
    }
    switch (c.status) {
      case Status::Unsupported:
        ++count.unsupported;
        // Once the run has a final end, further unsupported calls don't replace its reason or log
        // again. The current call still completes, with its trace and results.
        if (options_.strict_unsupported && !final_end(end_)) {
          sim_log(std::string("strict-unsupported: the run stops at ") + fn.name);
          stop(RunEnd::StrictUnsupported);
        }
        break;
      case Status::Dead:
        ++count.dead;
        break;
      case Status::Sandbox:
        ++count.sandbox;
        break;
      case Status::Stubbed:
        ++count.stubbed;
        break;
      case Status::Error:
        ++count.error;
        break;
      case Status::Ok:
        break;
    }
    if (trace_.active()) {
      std::string line;
      trace_head(line, seq, t, depth);
      line += "\"glue\":";
      json_string(line, fn.name);
      line += ",\"args\":";
      json_list(line, c.args, fn.secret_args);
      line += ",\"ret\":";
      json_list(line, c.ret, fn.secret_results);
      line += ",\"status\":\"";
      line += status_name(c.status);
      line += '"';
      if (!c.note.empty()) {
        line += ",\"note\":";
        json_value(line, Value::of_text(c.note));
      }
      line += '}';
      trace_.close(seq, std::move(line));
    }
    // The results must outlive this function, whose Call is about to go, so they pass to the
    // engine for push_staged.
    staged_ = std::move(c.ret);
    return static_cast<int>(staged_.size());
  } catch (...) {
    // An internal failure leaves the script with no results. The trace still gets a record under
    // the number already opened, with empty lists because the call's own values may be incomplete;
    // if building even that throws, "{}" closes the number.
    staged_.clear();
    try {
      std::string line;
      trace_head(line, seq, t, depth);
      line += "\"glue\":";
      json_string(line, glue_[static_cast<std::size_t>(index)]->name);
      line += ",\"args\":[],\"ret\":[],\"status\":\"error\",\"note\":\"internal failure\"}";
      trace_.close(seq, std::move(line));
    } catch (...) {
      trace_.close(seq, "{}");
    }
    return 0;
  }
}

// Moves the staged results onto the Lua stack and returns their count, or 0 with the stack as it
// was if that fails. staged_ is emptied on either path.
int Engine::push_staged(lua_State* L) noexcept {
  int n = static_cast<int>(staged_.size());
  if (n == 0) return 0;
  int top = lua_gettop(L);
  // lua_checkstack reports failure instead of raising an error, which matters here outside the
  // protected call. The extra 4 covers the function and its argument.
  if (!lua_checkstack(L, n + 4)) {
    staged_.clear();
    return 0;
  }
  lua_pushcfunction(L, push_values);
  // Lua gets only the address, so staged_ must stay unchanged until lua_pcall has returned.
  lua_pushlightuserdata(L, &staged_);
  // LUA_MULTRET: a call frame keeps a fixed result count in 16 bits.
  int status = lua_pcall(L, 1, LUA_MULTRET, 0);
  try {
    staged_.clear();
  } catch (...) {
  }
  // A failed call leaves an error message in place of the results; resetting to the old top
  // removes it, along with any wrong number of values.
  if (status != LUA_OK || lua_gettop(L) - top != n) {
    lua_settop(L, top);
    return 0;
  }
  return n;
}

// For handlers that take a further object beyond the leading one: reads the ID at i and i + 1 and
// tells unknown from deleted the way glue_call does. On null the call has already failed and the
// handler should just return. The word in what goes into the message, after "the".
Object* live_arg(Engine& e, Call& c, int i, const char* what) {
  std::optional<BaseID> id = c.id(i);
  Object* o = id ? e.find_object(*id) : nullptr;
  if (!o && !(id && e.reissued(*id))) {
    c.fail(Status::Error, std::string("the ") + what + " names no object");
    return nullptr;
  }
  if (!o || !o->alive) {
    c.fail(Status::Dead, std::string("the ") + what + " is deleted");
    return nullptr;
  }
  return o;
}

}  // namespace zolk::sim
