#include "services/services.h"

namespace zolk {

// Each family of services registers itself here, in this order.
void open_services(lua_State* L, int ns) {
  (void)L;
  (void)ns;
}

}  // namespace zolk
