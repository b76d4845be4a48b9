// ZOLK.ValidatePropertySet(set): true, or false and a list of finding texts.
// It checks a set against every record layout the builders declare: each
// listed name has a record, each record's tag is one this framework writes for
// that component, and its length and value kinds fit the layout the tag
// selects. Nested sets (TABLE values) are checked the same way.
#pragma once
#include "lua/api.h"

namespace zolk::props {
void open_property_set_validator(lua_State* L, int ns);
}
