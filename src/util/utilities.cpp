#include "util/utilities.h"

#include "util/math.h"
#include "util/tables.h"

namespace zolk {

// Each group of utilities registers itself here, in this order.
void open_utilities(lua_State* L, int ns) {
  // math (vectors, boxes, matrices, angles)
  open_vector_math(L, ns);
  open_matrix_math(L, ns);
  open_rotation_math(L, ns);
  open_angle_math(L, ns);
  // texts, paths and arguments
  // tables and persistence
  open_table_utilities(L, ns);
  open_table_text(L, ns);
  // message data, bits and counters
  (void)L;
  (void)ns;
}

}  // namespace zolk
