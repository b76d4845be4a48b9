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

// Pushes view[key] as script code reading it would get it (for tables;
// nil for other values) and answers its type.
int push_view_member(lua_State* L, int view, int key);

// What push_instance_data found.
enum InstanceData { kNoData, kPlainData, kRuledData };

// Pushes an instance's own data: for a view made here, the instance data
// behind it; for another table, the table itself; nil for other values.
// Answers whether it is a table read raw (kPlainData, no rules of its own), a
// table with rules (kRuledData) or none (kNoData). Calls no metamethod.
int push_instance_data(lua_State* L, int inst);

// Pushes data[key] for data pushed by push_instance_data (key: an absolute
// index); answers its type.
int push_data_member(lua_State* L, int data, int kind, int key);

// Pushes a member of an instance's own data and answers its type: for a view
// made here, of the instance data behind it (the class is not consulted); for
// another table, read as script code would; nil for values that are not
// tables. key: index of the key. Made for the registry's hot paths: it costs
// a handful of raw reads.
int push_instance_member(lua_State* L, int inst, int key);

// Pops the value on top and stores it as data[key] in the instance's own data
// (push_instance_data): raw for plain data, through the data's own rules
// otherwise; the view's rules are not asked. Nothing is stored for values
// without data. Answers whether it stored.
bool set_instance_member(lua_State* L, int inst, const char* key);

void open_instance_view(lua_State* L, int ns);

}  // namespace zolk
