#include "util/utilities.h"

namespace zolk {

// Each group of utilities registers itself here, in this order.
void open_utilities(lua_State* L, int ns) {
  // math (vectors, boxes, matrices, angles)
  // texts, paths and arguments
  // tables and persistence
  // message data, bits and counters
  (void)L;
  (void)ns;
}

}  // namespace zolk
