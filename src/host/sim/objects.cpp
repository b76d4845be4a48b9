// Objects and properties: making logic and graphic objects, storing the
// records of their property sets (and reading the few the stand-in acts on:
// transform, node flags, texts, hit rectangle), names and lookups.
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

// Adds to the notes of the call without failing it. Two problems leave "warn: a; warn: b" in
// c.note.
void warn(Call& c, const std::string& what) {
  if (!c.note.empty()) c.note += "; ";
  c.note += "warn: " + what;
}

// Writes *out only for a number, so a missing or malformed entry leaves the caller's earlier value
// standing.
bool num(const Value& rec, std::size_t i, double* out) {
  const Value* v = rec.at(i);
  if (!v || !v->is_number()) return false;
  *out = v->number();
  return true;
}

// What the stand-in reads of a record it stores.
void apply(Object& o, const std::string& name, const Value& rec) {
  // Entries 2 to 4 are the position, 5 to 7 the rotation and 8 to 10 the scale. A record with gaps
  // changes just the numbers it carries.
  if (name == "CPositionObject") {
    double* slots[9] = {&o.transform.position[0], &o.transform.position[1], &o.transform.position[2],
                        &o.transform.rotation[0], &o.transform.rotation[1], &o.transform.rotation[2],
                        &o.transform.scale[0],    &o.transform.scale[1],    &o.transform.scale[2]};
    // The list counts from 1 and its first entry is not read here: i = 0 takes entry 2 into
    // position[0], i = 8 takes entry 10 into scale[2].
    for (std::size_t i = 0; i < 9; ++i) num(rec, i + 2, slots[i]);
  } else if (name == "CNodeObject") {
    std::int64_t flags = 0;
    // Without a whole number in entry 2 the object keeps the flags it had.
    if (const Value* v = rec.at(2); v && v->whole(&flags)) o.flags = flags;
  } else if (name == "CRender2D") {
    const Value* has_text = rec.at(4);
    // Entry 4 gates both text and colour; when it is absent or not truthy, the text and colour set
    // earlier stay.
    if (has_text && has_text->truthy()) {
      if (const Value* t = rec.at(5)) o.gui.text = text_form(*t).value_or("");
      const Value* color = rec.at(6);
      // The colour counts only as a table whose first entry is the number 114. Its parts come from
      // entries 3 to 5, and a missing part becomes nil instead of keeping the old one.
      if (color && color->is_table() && color->at(1) && color->at(1)->is_number() && color->at(1)->number() == 114) {
        o.gui.has_color = true;
        o.gui.red = color->at(3) ? *color->at(3) : Value{};
        o.gui.green = color->at(4) ? *color->at(4) : Value{};
        o.gui.blue = color->at(5) ? *color->at(5) : Value{};
      }
    }
  } else if (name == "CEditBox") {
    // Shares gui.text with CRender2D, so when one set carries both, the component named later
    // wins.
    if (const Value* t = rec.at(2)) o.gui.text = text_form(*t).value_or("");
  } else if (name == "CBoundingInterface") {
    Rect r;
    // The rectangle is filled in a local and taken over only when all four sides are numbers, so
    // o.hit never mixes old and new sides.
    if (num(rec, 2, &r.left) && num(rec, 3, &r.top) && num(rec, 4, &r.right) && num(rec, 5, &r.bottom)) {
      r.set = true;
      o.hit = r;
    }
  }
}

// Stores the records of a property set on the object; malformed parts are
// stored as far as they go and noted.
void store_records(Call& c, Object& o, const Value& set) {
  if (!set.is_table()) {
    warn(c, "the property set is no table");
    return;
  }
  // The set is a list of component names and, in the same table, a field per name holding its
  // record. The list order decides the order of apply; a bad entry is noted and skipped, and the
  // rest still goes in.
  for (std::size_t i = 1; i <= set.length(); ++i) {
    const Value& name = *set.at(i);
    if (!name.is_text()) {
      warn(c, "component " + std::to_string(i) + " has no name");
      continue;
    }
    const Value* rec = set.field(name.text);
    if (!rec) {
      warn(c, "no record for " + name.text);
      continue;
    }
    // A record that is no table is still kept in o.records; it just never reaches apply.
    if (!rec->is_table()) warn(c, "the record of " + name.text + " is no list");
    // Replaces the stored record of this name as a whole, while apply may update only part of the
    // object's state.
    o.records[name.text] = *rec;
    if (rec->is_table()) apply(o, name.text, *rec);
  }
}

// Both arguments are checked before create_object, so a failing call leaves no object behind. A
// nil name becomes the empty name and a missing third argument gives type 0.
void create_logic_object(Engine& e, Call& c) {
  const Value& name = c.arg(1);
  if (!name.is_nil() && !name.is_text()) return c.fail(Status::Error, "the name is no text");
  std::int64_t type = 0;
  if (c.present(3) && !c.whole(3, &type)) return c.fail(Status::Error, "objectType is no whole number");
  Object& o = e.create_object(ObjectKind::Logic, e.constants().foid_logic_node, name.is_text() ? name.text : "");
  o.logic_type = type;
  c.give_id(o.id);
}

// Only the type number is mandatory. A name that is no text counts as unnamed, and a malformed
// property set adds notes but still yields an object and its ID.
void create_graphic_object(Engine& e, Call& c) {
  std::int64_t foid = 0;
  if (!c.whole(5, &foid)) return c.fail(Status::Error, "FOID_TypeID is no whole number");
  const std::string* name = c.text(1);
  Object& o = e.create_object(ObjectKind::Graphic, foid, name ? *name : "");
  store_records(c, o, c.arg(6));
  c.give_id(o.id);
}

// Stores the set on c.self, except that the script loader's type also runs the script named in
// entry 2 of its record. The path and the object's kind are checked before anything is stored.
void set_property(Engine& e, Call& c) {
  std::int64_t foid = 0;
  if (!c.whole(3, &foid)) return c.fail(Status::Error, "FOID_TypeID is no whole number");
  const Value& set = c.arg(4);
  if (foid == e.constants().foid_scriptloader) {
    const Value* rec = set.field("CScriptLoader");
    const Value* path = rec ? rec->at(2) : nullptr;
    if (!path) return c.fail(Status::Error, "the CScriptLoader record holds no script path");
    if (c.self->kind != ObjectKind::Logic) return c.fail(Status::Error, "scripts load into logic objects only");
    store_records(c, *c.self, set);
    // Loading re-enters the framework; the object may be gone when it returns.
    BaseID id = c.self->id;
    // A copy, so the path no longer hangs on the call's argument table while the script runs.
    Value p = *path;
    e.load_script(*c.self, p, false);
    // Looked up again by ID, since the pointer from before the load may no longer be valid.
    c.self = e.live_object(id);
    return;
  }
  store_records(c, *c.self, set);
}

// An unknown name is no error: the call succeeds and gives no ID.
void find_object(Engine& e, Call& c) {
  const std::string* name = c.text(1);
  if (!name) return c.fail(Status::Error, "the name is no text");
  if (auto id = e.find(*name)) c.give_id(*id);
}

// Dead covers an object still held but no longer alive, and an ID with no object for which
// e.reissued answers true. Any other unknown ID, or a logic object, gives no result and no error.
void graphic_foid(Engine& e, Call& c) {
  std::optional<BaseID> id = c.id(1);
  if (!id) return c.fail(Status::Error, "arguments 1 and 2 are no base ID");
  const Object* o = e.find_object(*id);
  if ((o && !o->alive) || (!o && e.reissued(*id))) return c.fail(Status::Dead, "the object is deleted");
  if (o && o->kind == ObjectKind::Graphic) c.give_int(o->foid);
}

void current_application(Engine& e, Call& c) {
  if (e.live_object(e.application())) c.give_id(e.application());
}

// A nil name clears the name.
void set_instance_name(Engine& e, Call& c) {
  const Value& name = c.arg(3);
  if (!name.is_nil() && !name.is_text()) return c.fail(Status::Error, "the name is no text");
  e.set_name(*c.self, name.is_text() ? name.text : "");
}

void get_instance_name(Engine&, Call& c) { c.give_text(c.self->name); }

// Gives back the condition's truth either way. A failure is logged and ends the run only under
// strict_assert.
void assert_glue(Engine& e, Call& c) {
  bool held = c.truthy(1);
  if (!held) {
    e.sim_log("assert failed: " + text_form(c.arg(2)).value_or("nil"));
    if (e.options().strict_assert) e.stop(RunEnd::StrictAssert);
  }
  c.give_bool(held);
}

// Target::Object marks the handlers that work on c.self; the others take what they need from the
// arguments. A new handler using c.self needs the mark too.
const GlueFunction kFunctions[] = {
    {"Assert", assert_glue},
    {"CreateLogicObject", create_logic_object},
    {"CreateGraphicObject", create_graphic_object},
    {"SetProperty", set_property, Target::Object},
    {"FindObject", find_object},
    {"GetGraphicFOID", graphic_foid},
    {"GetCurrentApplication", current_application},
    {"SetInstanceName", set_instance_name, Target::Object},
    {"GetInstanceName", get_instance_name, Target::Object},
};

}  // namespace

std::span<const GlueFunction> object_glue() { return kFunctions; }

}  // namespace zolk::sim
