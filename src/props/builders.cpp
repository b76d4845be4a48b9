#include "props/builders.h"

namespace zolk {

// Each family of builders registers itself here, in this order.
void open_builders(lua_State* L, int ns) {
  // core graphic components
  (void)L;
  (void)ns;
}

}  // namespace zolk
