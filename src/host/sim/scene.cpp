// The scene tree: logic and graphic parents and children (in the order they
// were added), the graphic attached to a logic object, the main window's
// hit-test roots, node flags, sockets and the neighbour query.
#include <algorithm>
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"
#include "lua/text.h"

namespace zolk::sim {
namespace {

void unlink(std::vector<BaseID>& list, BaseID id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }

// Whether `id` is `of` or lies above it through any parent link.
bool is_ancestor(Engine& e, BaseID id, BaseID of) {
  // Each object gives one link upward: its graphic parent, else its logic parent, else its owner,
  // so a parentless graphic leads on to the logic object that holds it. The step cap ends the
  // climb should the links form a loop; the answer is then false.
  for (int steps = 0; !of.none() && steps < 1000000; ++steps) {
    if (of == id) return true;
    const Object* o = e.find_object(of);
    if (!o) return false;
    of = !o->graphic_parent.none() ? o->graphic_parent : !o->logic_parent.none() ? o->logic_parent : o->owner;
  }
  return false;
}


// The lists are cleaned first because the parents are found through the links cleared below; a
// parent that can't be found is skipped. The owner link stays.
void detach(Engine& e, Object& child) {
  if (Object* p = e.find_object(child.logic_parent)) unlink(p->logic_children, child.id);
  if (Object* p = e.find_object(child.graphic_parent)) unlink(p->graphic_children, child.id);
  child.logic_parent = BaseID{};
  child.graphic_parent = BaseID{};
}

// Every check comes before the detach, so a refused call leaves the tree as it was. Adding a child
// again to the same parent moves it to the end of the list.
void add_child(Engine& e, Call& c, bool logic) {
  Object* child = live_arg(e, c, 3, "child");
  if (!child) return;
  if (logic && child->kind != ObjectKind::Logic) return c.fail(Status::Error, "the child is not a logic object");
  if (!logic && child->kind != ObjectKind::Graphic) return c.fail(Status::Error, "the child is not a graphic object");
  // The climb starts at the parent itself, so an object can't become its own child; with B under
  // A, adding A to B is refused too, as it would close a loop.
  if (is_ancestor(e, child->id, c.self->id)) return c.fail(Status::Error, "the child holds the parent");
  detach(e, *child);
  if (logic) {
    child->logic_parent = c.self->id;
    c.self->logic_children.push_back(child->id);
  } else {
    child->graphic_parent = c.self->id;
    c.self->graphic_children.push_back(child->id);
  }
}

void add_logic_child(Engine& e, Call& c) { add_child(e, c, true); }
void add_graphic_child(Engine& e, Call& c) { add_child(e, c, false); }

void logic_parent(Engine& e, Call& c) {
  if (e.live_object(c.self->logic_parent)) c.give_id(c.self->logic_parent);
}

// Keeps graphic and owner pointing at each other, one to one: the old graphic and the new
// graphic's former owner are both released before the new pair is linked. Attaching the graphic
// already held clears its owner and then sets it again.
void set_graphic_object(Engine& e, Call& c) {
  Object* g = live_arg(e, c, 3, "graphic");
  if (!g) return;
  if (g->kind != ObjectKind::Graphic) return c.fail(Status::Error, "the graphic is not a graphic object");
  if (Object* old = e.find_object(c.self->graphic); old && old->owner == c.self->id) old->owner = BaseID{};
  if (Object* owner = e.find_object(g->owner); owner && owner->graphic == g->id) owner->graphic = BaseID{};
  c.self->graphic = g->id;
  g->owner = c.self->id;
}

void add_to_main_window(Engine& e, Call& c) {
  if (std::find(e.main_window_.begin(), e.main_window_.end(), c.self->id) == e.main_window_.end())
    e.main_window_.push_back(c.self->id);
}

// Children, graphic and owner stay linked, and the object itself lives on.
void remove_node(Engine& e, Call& c) {
  detach(e, *c.self);
  unlink(e.main_window_, c.self->id);
}

// The flag works as a bit mask: with flags 5, clearing 4 leaves 1.
void set_node_flag(Engine&, Call& c) {
  std::int64_t flag = 0;
  if (!c.whole(3, &flag)) return c.fail(Status::Error, "FLAG_TypeFlag is no whole number");
  if (c.truthy(4))
    c.self->flags |= flag;
  else
    c.self->flags &= ~flag;
}

void attach_to_socket(Engine& e, Call& c) {
  if (!live_arg(e, c, 3, "target")) return;
  auto t = std::make_shared<TableData>();
  t->list = {c.arg(3), c.arg(4), c.arg(5)};
  c.self->socket = Value::of_table(std::move(t));
}

// Gives the ids of the other live graphic objects in the box as one text, "id1 id2 id1 id2", or an
// empty text when none fit.
void objects_around(Engine& e, Call& c) {
  double box[6];
  for (int i = 0; i < 6; ++i)
    if (!c.number(i + 3, &box[i])) return c.fail(Status::Error, "the box needs six numbers");
  std::string out;
  char buf[lua::kNumberTextSize];
  for (const auto& [first, o] : e.objects()) {
    if (!o.alive || o.kind != ObjectKind::Graphic || o.id == c.self->id) continue;
    double p[3] = {0, 0, 0};
    const Object* at = &o;
    // Positions are added up along the graphic parents, with no rotation or scale: a node at x 1
    // under a parent at x 10 is tested at 11.
    for (int steps = 0; at && steps < 100000; ++steps) {
      for (int k = 0; k < 3; ++k) p[k] += at->transform.position[k];
      at = at->graphic_parent.none() ? nullptr : e.find_object(at->graphic_parent);
    }
    bool inside = true;
    // The box holds three lower bounds, then three upper ones; both ends count as inside.
    for (int k = 0; k < 3; ++k) inside = inside && p[k] >= box[k] && p[k] <= box[k + 3];
    if (!inside) continue;
    if (!out.empty()) out += ' ';
    out.append(buf, lua::number_to_text(static_cast<double>(o.id.id1), buf));
    out += ' ';
    out.append(buf, lua::number_to_text(static_cast<double>(o.id.id2), buf));
  }
  c.give_text(std::move(out));
}

const GlueFunction kFunctions[] = {
    {"AddLogicChild", add_logic_child, Target::Logic},
    {"AddGraphicChild", add_graphic_child, Target::Object},
    {"GetLogicParent", logic_parent, Target::Object},
    {"SetGraphicObject", set_graphic_object, Target::Logic},
    {"AddToMainWindow", add_to_main_window, Target::Object},
    {"RemoveNode", remove_node, Target::Object},
    {"SetNodeFlag", set_node_flag, Target::Object},
    {"AttachToSocket", attach_to_socket, Target::Object},
    {"GetObjectsAround", objects_around, Target::Object},
};

}  // namespace

std::span<const GlueFunction> scene_glue() { return kFunctions; }

}  // namespace zolk::sim
