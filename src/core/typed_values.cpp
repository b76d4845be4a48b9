#include "core/typed_values.h"

namespace zolk {

void open_typed_values(lua_State* L, int ns) {}

}  // namespace zolk
