#include "host/module_cache.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "lua/guard.h"

namespace zolk::host {
namespace {

struct Chunk {
  std::string bytes;
  long long mtime_ns = 0;
  long long size = 0;
};

std::mutex g_mutex;
std::unordered_map<std::string, Chunk>& chunks() {
  static auto* m = new std::unordered_map<std::string, Chunk>;  // lives for the process
  return *m;
}
std::unordered_set<std::string>& pinned() {
  static auto* s = new std::unordered_set<std::string>;
  return *s;
}

// A malloc'd byte buffer lua_dump writes into; plain C so nothing needs
// unwinding if Lua raises around it.
struct Dump {
  char* data;
  size_t size;
  size_t cap;
};

int dump_writer(lua_State*, const void* p, size_t n, void* ud) {
  auto* d = static_cast<Dump*>(ud);
  if (d->size + n > d->cap) {
    size_t cap = (d->cap ? d->cap * 2 : 65536);
    while (cap < d->size + n) cap *= 2;
    char* grown = static_cast<char*>(std::realloc(d->data, cap));
    if (!grown) return 1;
    d->data = grown;
    d->cap = cap;
  }
  std::memcpy(d->data + d->size, p, n);
  d->size += n;
  return 0;
}

bool file_stamp(const char* path, long long* mtime_ns, long long* size) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  *size = static_cast<long long>(st.st_size);
  return true;
}

// Copies a cached chunk for `path` into a malloc'd buffer when the file is
// unchanged; answers nullptr otherwise. No Lua call happens in here.
char* cached_copy(const char* path, long long mtime, long long size, size_t* len) noexcept {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = chunks().find(path);
    if (it == chunks().end() || it->second.mtime_ns != mtime || it->second.size != size) return nullptr;
    char* copy = static_cast<char*>(std::malloc(it->second.bytes.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, it->second.bytes.data(), it->second.bytes.size());
    *len = it->second.bytes.size();
    return copy;
  } catch (...) {
    return nullptr;
  }
}

void remember(const char* path, long long mtime, long long size, const char* data, size_t len) noexcept {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    Chunk& c = chunks()[path];
    c.bytes.assign(data, len);
    c.mtime_ns = mtime;
    c.size = size;
  } catch (...) {
  }
}

// Searcher: searcher(name) -> loader, path | message. Same answers as the
// standard Lua-file searcher, from the cache when it can.
int cached_searcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getglobal(L, "package");
  if (lua_type(L, -1) != LUA_TTABLE || lua_getfield(L, -1, "searchpath") != LUA_TFUNCTION) return 0;
  lua_pushvalue(L, 1);
  if (lua_getfield(L, -3, "path") != LUA_TSTRING) return 0;  // let the standard searchers answer
  lua_call(L, 2, 1);
  const char* path = lua_tostring(L, -1);
  if (!path) return 0;  // the standard searcher will report the places it tried
  long long mtime = 0, size = 0;
  if (!file_stamp(path, &mtime, &size)) return 0;
  size_t len = 0;
  char* bytes = cached_copy(path, mtime, size, &len);
  lua_pushfstring(L, "@%s", path);
  const char* chunkname = lua_tostring(L, -1);
  int status;
  if (bytes) {
    // The buffer is freed before anything can raise.
    status = luaL_loadbufferx(L, bytes, len, chunkname, "b");
    std::free(bytes);
  } else {
    status = luaL_loadfilex(L, path, "t");
    if (status == LUA_OK) {
      Dump d{nullptr, 0, 0};
      if (lua_dump(L, dump_writer, &d, 0) == 0) remember(path, mtime, size, d.data, d.size);
      std::free(d.data);
    }
  }
  if (status != LUA_OK)
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, path, lua_tostring(L, -1));
  lua_pushstring(L, path);
  return 2;
}

}  // namespace

void install_module_cache(lua_State* L) {
  lua_getglobal(L, "package");
  if (lua_getfield(L, -1, "searchers") != LUA_TTABLE) {
    lua_pop(L, 2);
    return;
  }
  // searchers: 1 preload, 2 Lua files, 3 C libraries, 4 all-in-one. Ours goes at 2.
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
  for (lua_Integer i = n; i >= 2; --i) {
    lua_rawgeti(L, -1, i);
    lua_rawseti(L, -2, i + 1);
  }
  lua_pushcfunction(L, lua::guarded<cached_searcher>);
  lua_rawseti(L, -2, 2);
  lua_pop(L, 2);
}

void pin_loaded_c_modules(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, "_CLIBS") != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      char path[4096];
      size_t len = 0;
      const char* s = lua_tolstring(L, -2, &len);
      if (len < sizeof path) {
        std::memcpy(path, s, len + 1);
        bool first = false;
        try {
          std::lock_guard<std::mutex> lock(g_mutex);
          first = pinned().insert(path).second;
        } catch (...) {
        }
        if (first) dlopen(path, RTLD_NOW | RTLD_NOLOAD);  // one more reference, never closed
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace zolk::host
