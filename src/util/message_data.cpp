// Decoders of the data texts the engine passes to handlers. Fields are split
// with the tokenizer (blanks unless a decoder says otherwise; runs of
// separators count as one, so empty fields do not exist) and counted from 1.
// A field converted to a number gives nothing when it is absent or not one.
#include "core/context.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/number.h"
#include "lua/table.h"
#include "util/message_data.h"
#include "util/split.h"
#include "util/words.h"

namespace zolk {
namespace {

const Separator kBlank{ByteSet::of(" "), false};
const Separator kLineFeed{ByteSet::of("\n"), false};
const Separator kBar{ByteSet::of("|"), false};

// The FOID a graphic instance view falls back to for a sender named by data.
constexpr lua_Integer kFoidGraphicObject = 65554;

// The most fields any fixed-layout decoder reads.
constexpr int kMaxFields = 3;

struct Fields {
  Piece piece[kMaxFields];
  int count = 0;
  // Field k (from 1), or nullptr when the data has fewer.
  const Piece* at(int k) const { return k <= count ? &piece[k - 1] : nullptr; }
};

// The data text, or nullptr after logging "<qname> - data is a not string.".
const char* data_arg(lua_State* L, const char* qname, std::size_t* len) {
  const char* s = lua::read_text(L, 1, len);
  if (!s) log(L, "error", "%s - data is a not string.", qname);
  return s;
}

Fields first_fields(const char* s, std::size_t len, const Separator& sep) {
  Fields f;
  PieceCursor c(s, len, sep, false);
  while (f.count < kMaxFields && c.next(&f.piece[f.count])) ++f.count;
  return f;
}

// Reads a field as a number, as tonumber reads a text.
bool field_number(lua_State* L, const Piece* field, lua::Number* out) {
  if (!field) return false;
  lua_pushlstring(L, field->data, field->size);
  bool ok = lua::read_arith(L, -1, out);
  lua_pop(L, 1);
  return ok;
}

void push_field_number(lua_State* L, const Piece* field) {
  lua::Number n;
  if (field_number(L, field, &n))
    lua::push_number(L, n);
  else
    lua_pushnil(L);
}

void push_field_text(lua_State* L, const Piece* field) {
  if (field)
    lua_pushlstring(L, field->data, field->size);
  else
    lua_pushnil(L);
}

// Pushes what GetInstance finds for the base ID in fields 1 and 2 (with the
// FOID for a graphic fallback when foid > 0), or nil. GetInstance is looked up
// in the namespace at every call; a namespace without it finds nothing.
void push_instance(lua_State* L, const Fields& f, lua_Integer foid) {
  lua::Number id1, id2;
  if (!field_number(L, f.at(1), &id1) || !field_number(L, f.at(2), &id2)) {
    lua_pushnil(L);
    return;
  }
  push_member(L, "GetInstance");
  if (!lua::is_callable(L, -1)) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  lua::push_number(L, id1);
  lua::push_number(L, id2);
  int nargs = 2;
  if (foid > 0) {
    lua_pushnil(L);
    lua_pushinteger(L, foid);
    nargs = 4;
  }
  lua_call(L, nargs, 1);
}

int GetInstanceFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetInstanceFromMessageData", &len);
  if (!s) return 0;
  push_instance(L, first_fields(s, len, kBlank), kFoidGraphicObject);
  return 1;
}

int GetKeyCodeFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetKeyCodeFromMessageData", &len);
  if (!s) return 0;
  push_field_number(L, first_fields(s, len, kBlank).at(3));
  return 1;
}

// x, y from the packed position of field 2 (low word x, the word above it y,
// both signed), then field 3.
int GetMouseDataFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetMouseDataFromMessageData", &len);
  if (!s) return 0;
  Fields f = first_fields(s, len, kBlank);
  lua::Number p;
  if (field_number(L, f.at(2), &p)) {
    lua::push_number(L, words::uword_to_word(words::lo_word(p)));
    lua::push_number(L, words::uword_to_word(words::lo_word(words::hi_word(p))));
  } else {
    lua_pushnil(L);
    lua_pushnil(L);
  }
  push_field_number(L, f.at(3));
  return 3;
}

// Counts the pieces of the data.
std::size_t count_fields(const char* s, std::size_t len, const Separator& sep) {
  std::size_t n = 0;
  Piece p;
  for (PieceCursor c(s, len, sep, false); c.next(&p);) ++n;
  return n;
}

// The count field (field 1) as a number of entries, at most `cap`; false when
// it is absent or not a number.
bool read_count(lua_State* L, const Piece* field, std::size_t cap, std::size_t* out) {
  lua::Number n;
  if (!field_number(L, field, &n)) return false;
  lua_Number v = n.value();
  if (!(v >= 1)) {  // zero, negative or not-a-number: no entries
    *out = 0;
    return true;
  }
  if (cap > 0x7fffffff) cap = 0x7fffffff;  // a list holds at most this many in its array part
  *out = v >= static_cast<lua_Number>(cap) ? cap : static_cast<std::size_t>(v);
  return true;
}

// Field 1: the touch count T; then {ID, x, y, tapCount} from four fields per
// touch, as texts. A count beyond the data gives records with absent fields,
// but never more records than the data has fields, so a hostile count costs
// no more than the text itself.
int GetTouchDataFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetTouchDataFromMessageData", &len);
  if (!s) return 0;
  std::size_t fields = count_fields(s, len, kBlank);
  PieceCursor c(s, len, kBlank, false);
  Piece count_field;
  std::size_t touches = 0;
  if (!c.next(&count_field) || !read_count(L, &count_field, fields, &touches)) return 0;
  static const char* const kKeys[] = {"ID", "x", "y", "tapCount"};
  int list = lua::new_table(L, static_cast<int>(touches), 0);
  for (std::size_t t = 1; t <= touches; ++t) {
    int record = lua::new_table(L, 0, 4);
    for (const char* key : kKeys) {
      Piece field;
      if (!c.next(&field)) continue;
      lua_pushlstring(L, field.data, field.size);
      lua::set_field(L, record, key);
    }
    lua_rawseti(L, list, static_cast<lua_Integer>(t));
  }
  return 1;
}

// Line-feed separated: the file count N, then N file names.
int GetDropFilesFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetDropFilesFromMessageData", &len);
  if (!s) return 0;
  std::size_t fields = count_fields(s, len, kLineFeed);
  PieceCursor c(s, len, kLineFeed, false);
  Piece count_field;
  std::size_t files = 0;
  if (!c.next(&count_field) || !read_count(L, &count_field, fields - 1, &files)) return 0;
  int list = lua::new_table(L, static_cast<int>(files), 0);
  Piece name;
  for (std::size_t k = 1; k <= files && c.next(&name); ++k) {
    lua_pushlstring(L, name.data, name.size);
    lua_rawseti(L, list, static_cast<lua_Integer>(k));
  }
  return 1;
}

// The instance named by fields 1 and 2, and whether field 3 is exactly "1".
int GetCollisionDataFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetCollisionDataFromMessageData", &len);
  if (!s) return 0;
  Fields f = first_fields(s, len, kBlank);
  push_instance(L, f, 0);
  const Piece* flag = f.at(3);
  lua_pushboolean(L, flag && flag->size == 1 && flag->data[0] == '1');
  return 2;
}

// Split on "|": the first two pieces, as texts.
int GetAnimationCurrentFrameChangedDataFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData", &len);
  if (!s) return 0;
  Fields f = first_fields(s, len, kBar);
  push_field_text(L, f.at(1));
  push_field_text(L, f.at(2));
  return 2;
}

// The instance named by fields 1 and 2, and field 3 as a number.
int GetListBoxDataFromMessageData(lua_State* L) {
  std::size_t len = 0;
  const char* s = data_arg(L, "ZOLK.GetListBoxDataFromMessageData", &len);
  if (!s) return 0;
  Fields f = first_fields(s, len, kBlank);
  push_instance(L, f, 0);
  push_field_number(L, f.at(3));
  return 2;
}

const luaL_Reg kFunctions[] = {
    {"GetInstanceFromMessageData", lua::guarded<GetInstanceFromMessageData>},
    {"GetKeyCodeFromMessageData", lua::guarded<GetKeyCodeFromMessageData>},
    {"GetMouseDataFromMessageData", lua::guarded<GetMouseDataFromMessageData>},
    {"GetTouchDataFromMessageData", lua::guarded<GetTouchDataFromMessageData>},
    {"GetDropFilesFromMessageData", lua::guarded<GetDropFilesFromMessageData>},
    {"GetCollisionDataFromMessageData", lua::guarded<GetCollisionDataFromMessageData>},
    {"GetAnimationCurrentFrameChangedDataFromMessageData",
     lua::guarded<GetAnimationCurrentFrameChangedDataFromMessageData>},
    {"GetListBoxDataFromMessageData", lua::guarded<GetListBoxDataFromMessageData>},
    {nullptr, nullptr},
};

}  // namespace

void open_message_data(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
