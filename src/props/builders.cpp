#include "props/builders.h"

#include "props/core_components.h"
#include "props/property_set_validator.h"

namespace zolk {

// Each family of builders registers itself here, in this order.
void open_builders(lua_State* L, int ns) {
  // core graphic components
  props::open_core_components(L, ns);
  // checking property sets against the declared layouts
  props::open_property_set_validator(L, ns);
}

}  // namespace zolk
