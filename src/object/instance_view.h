// Instance views: the table that stands for one instance, binding its data to
// its class and to a framework class.
//
// A view's own members are `_originalData` and, when given, `_frameworkClass`.
// The class lives in the view's metatable, which is shared by every view of
// that class (cached weakly per class), so a view costs one table.
#pragma once
#include "lua/api.h"

namespace zolk {

// The four-level view of _SetClassToInstance: reads try the class, the
// instance data, the framework class, then the attached graphic's framework
// class. class_idx / framework_idx 0 (or an index holding nil) for none.
void push_instance_view(lua_State* L, int data_idx, int class_idx, int framework_idx);

// The two-level view of SetClassToInstance: class, then instance data.
void push_simple_instance_view(lua_State* L, int data_idx, int class_idx);

// True for views made by either function.
bool is_instance_view(lua_State* L, int idx);

// When the value at idx is a view made by either function, pushes its
// instance data (`_originalData`, read raw) and answers true; otherwise pushes
// nothing. Calls no metamethod.
bool push_view_data(lua_State* L, int idx);

void open_instance_view(lua_State* L, int ns);

}  // namespace zolk
