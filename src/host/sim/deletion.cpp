// Deletion: what happens when MSG_DELETE reaches an object. Its own
// MSG_DELETE handlers hear of it first; then its subtree goes in post-order
// (logic children, the attached graphic, graphic children, list items marked
// for deletion, then the object itself), each object's registered instance
// getting CallDestructor before the object's timers, registrations, name and
// links are dropped and it is marked dead.
#include <algorithm>
#include <set>

#include "host/sim/database.h"
#include "host/sim/engine.h"

namespace zolk::sim {
namespace {

void post_order(Engine& e, BaseID id, std::set<BaseID>& seen, std::vector<BaseID>& out) {
  if (!seen.insert(id).second) return;
  const Object* o = e.live_object(id);
  if (!o) return;
  // Copies: the walk must not hold references into containers it visits.
  std::vector<BaseID> next = o->logic_children;
  if (!o->graphic.none()) next.push_back(o->graphic);
  next.insert(next.end(), o->graphic_children.begin(), o->graphic_children.end());
  for (const ListItem& item : o->gui.items)
    if (item.delete_on_remove) next.push_back(item.id);
  for (BaseID child : next) post_order(e, child, seen, out);
  out.push_back(id);
}

void unlink(std::vector<BaseID>& list, BaseID id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }

}  // namespace

void Engine::delete_object(BaseID target) {
  if (!live_object(target)) return;
  Event own;
  own.target = target;
  own.key = MsgKey::of(k_.msg_delete);
  deliver(own, false);

  std::set<BaseID> seen;
  std::vector<BaseID> order;
  post_order(*this, target, seen, order);
  for (BaseID id : order) {
    if (!live_object(id)) continue;
    if (has_instance(id)) {
      EntryResult r = enter("CallDestructor", {Value::of_int(id.id1), Value::of_int(id.id2)});
      if (!r.ok && !r.missing) on_handler_error("CallDestructor", r.error);
    }
    Object* o = live_object(id);
    if (!o) continue;
    for (const auto& [name, timer] : o->timers) timers_.erase(timer);
    o->timers.clear();
    ++registrations_version_;
    registrations_.erase(id);
    for (auto& [sender, messages] : registrations_)
      for (auto& [key, entries] : messages)
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Registration& r) { return r.receiver == id; }),
                      entries.end());
    set_name(*o, "");
    if (Object* p = find_object(o->logic_parent)) unlink(p->logic_children, id);
    if (Object* p = find_object(o->graphic_parent)) unlink(p->graphic_children, id);
    if (Object* owner = find_object(o->owner); owner && owner->graphic == id) owner->graphic = BaseID{};
    for (auto& [first, other] : objects_) {
      auto& items = other.gui.items;
      items.erase(std::remove_if(items.begin(), items.end(), [&](const ListItem& i) { return i.id == id; }),
                  items.end());
    }
    unlink(main_window_, id);
    if (modal_ == id) modal_ = BaseID{};
    if (focus_ == id) focus_ = BaseID{};
    o->db.reset();
    o->alive = false;
    if (options_.reuse_ids) free_id1_.insert(id.id1);
    trace_event("deleted", {Value::of_int(id.id1), Value::of_int(id.id2)});
  }
}

}  // namespace zolk::sim
