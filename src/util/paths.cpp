// Paths and character replacement: separator conversion, file name, file
// name without extension, extension and folder part.
//
// Every operation is the split-and-join of the tokenizer (empty pieces
// dropped), done in one pass over the bytes: a run of separators becomes one
// replacement and separators at both ends vanish.
#include "util/texts.h"

#include "core/log.h"
#include "core/log_trace.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text_arg.h"
#include "util/split.h"

namespace zolk {
namespace {

const ByteSet kSlash = ByteSet::of("/");
const ByteSet kBackslash = ByteSet::of("\\");
const ByteSet kEitherSlash = ByteSet::of("/\\");

// The operations whose complaints carry the call stack.
enum class Trace { kNo, kYes };

// The text of argument i, or nullptr after one log line: "<qname> - <what> is
// nil." (warning) when absent, "<qname> - <what> is not a string." (error)
// for kinds that have no text form.
const char* path_arg(lua_State* L, int i, const char* qname, Trace trace, std::size_t* len) {
  const char* s = lua::read_text_or_number(L, i, len);
  if (s) return s;
  bool absent = lua::is_absent(L, i);
  const char* tag = absent ? "warning" : "error";
  const char* fmt = absent ? "%s - path is nil." : "%s - path is not a string.";
  if (trace == Trace::kYes)
    log_with_traceback(L, tag, fmt, qname);
  else
    log(L, tag, fmt, qname);
  return nullptr;
}

int AdjustPath(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  if (!path_arg(L, 1, "ZOLK.AdjustPath", Trace::kYes, &len)) return 0;
  return push_joined(L, 1, kBackslash, "/", 1) ? 1 : 0;
}

int ReadjustPath(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  if (!path_arg(L, 1, "ZOLK.ReadjustPath", Trace::kYes, &len)) return 0;
  return push_joined(L, 1, kSlash, "\\", 1) ? 1 : 0;
}

// ReplaceCharacter(text, from, to): the bytes of `from` are taken literally.
int ReplaceCharacter(lua_State* L) {
  lua_settop(L, 3);
  if (lua::is_absent(L, 1) || lua::is_absent(L, 2) || lua::is_absent(L, 3)) {
    log_with_traceback(L, "warning", "ZOLK.ReplaceCharacter - (text or from or to) is nil.");
    return 0;
  }
  std::size_t len = 0, from_len = 0, to_len = 0;
  const char* text = lua::read_text_or_number(L, 1, &len);
  const char* from = lua::read_text_or_number(L, 2, &from_len);
  const char* to = lua::read_text_or_number(L, 3, &to_len);
  if (!text || !from || !to) {
    log_with_traceback(L, "error", "ZOLK.ReplaceCharacter - (text or from or to) is not a string.");
    return 0;
  }
  return push_joined(L, 1, ByteSet::of(from, from_len), to, to_len) ? 1 : 0;
}

int GetLastFolderName(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  const char* s = path_arg(L, 1, "ZOLK.GetLastFolderName", Trace::kYes, &len);
  Piece last;
  if (!s || !last_piece(s, len, kSlash, &last)) return 0;
  lua_pushlstring(L, last.data, last.size);
  return 1;
}

int GetFileName(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  const char* s = path_arg(L, 1, "ZOLK.GetFileName", Trace::kNo, &len);
  Piece name;
  if (!s || !last_piece(s, len, kEitherSlash, &name)) return 0;
  lua_pushlstring(L, name.data, name.size);
  return 1;
}

// Position of the last "." of the piece, or its size when it has none.
std::size_t last_dot(const Piece& p) {
  for (std::size_t i = p.size; i > 0; --i)
    if (p.data[i - 1] == '.') return i - 1;
  return p.size;
}

// The file name before its last dot; "" when it has no dot or no name.
int file_name_only(lua_State* L, const char* qname) {
  lua_settop(L, 1);
  std::size_t len = 0;
  const char* s = path_arg(L, 1, qname, Trace::kNo, &len);
  if (!s) return 0;
  Piece name;
  if (!last_piece(s, len, kEitherSlash, &name)) {
    lua_pushliteral(L, "");
    return 1;
  }
  std::size_t dot = last_dot(name);
  lua_pushlstring(L, name.data, dot == name.size ? 0 : dot);
  return 1;
}

int GetFileNameOnly(lua_State* L) { return file_name_only(L, "ZOLK.GetFileNameOnly"); }

// Reports through GetFileNameOnly, whose result it is.
int GetClassNameFromScriptPath(lua_State* L) { return file_name_only(L, "ZOLK.GetFileNameOnly"); }

int GetFileExtension(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  const char* s = path_arg(L, 1, "ZOLK.GetFileExtension", Trace::kNo, &len);
  Piece name;
  if (!s || !last_piece(s, len, kEitherSlash, &name)) return 0;
  std::size_t dot = last_dot(name);
  if (dot == name.size)
    lua_pushliteral(L, "");
  else
    lua_pushlstring(L, name.data + dot + 1, name.size - dot - 1);
  return 1;
}

// The folder part of the slash form: everything before its last "/", or "/"
// for a file directly below the root.
int GetPath(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  if (!path_arg(L, 1, "ZOLK.GetPath", Trace::kNo, &len)) return 0;
  if (!push_joined(L, 1, kBackslash, "/", 1)) {
    lua_pushliteral(L, "");
    return 1;
  }
  const char* c = lua_tolstring(L, -1, &len);
  std::size_t slash = len;
  while (slash > 0 && c[slash - 1] != '/') --slash;
  if (slash == 0) {
    lua_pushliteral(L, "");
  } else if (slash == 1) {
    lua_pushliteral(L, "/");  // "/c.txt"; the part before the slash is empty
  } else {
    lua_pushlstring(L, c, slash - 1);
  }
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"AdjustPath", lua::guarded<AdjustPath>},
    {"ReadjustPath", lua::guarded<ReadjustPath>},
    {"ReplaceCharacter", lua::guarded<ReplaceCharacter>},
    {"GetLastFolderName", lua::guarded<GetLastFolderName>},
    {"GetFileName", lua::guarded<GetFileName>},
    {"GetFileNameOnly", lua::guarded<GetFileNameOnly>},
    {"GetFileExtension", lua::guarded<GetFileExtension>},
    {"GetClassNameFromScriptPath", lua::guarded<GetClassNameFromScriptPath>},
    {"GetPath", lua::guarded<GetPath>},
    {nullptr, nullptr},
};

}  // namespace

void open_paths(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
