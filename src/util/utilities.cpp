#include "util/utilities.h"

#include "util/math.h"
#include "util/message_data.h"
#include "util/split.h"
#include "util/tables.h"
#include "util/texts.h"

namespace zolk {

// Each group of utilities registers itself here, in this order.
void open_utilities(lua_State* L, int ns) {
  // math (vectors, boxes, matrices, angles)
  open_vector_math(L, ns);
  open_matrix_math(L, ns);
  open_rotation_math(L, ns);
  open_angle_math(L, ns);
  // texts, paths and arguments
  open_split(L, ns);
  open_paths(L, ns);
  open_arguments(L, ns);
  open_grouped_numbers(L, ns);
  // tables and persistence
  open_table_utilities(L, ns);
  open_table_text(L, ns);
  // message data, bits and counters
  open_message_data(L, ns);
  open_words_bits(L, ns);
  open_counter(L, ns);
}

}  // namespace zolk
