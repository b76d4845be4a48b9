// GUI state: texts and colours, images, enabled flags, tooltips, state looks,
// list items and their selection, scroll positions; globally the modal
// object, the focus holder, the pointer, the keys held and the clipboard.
// Focus and selection changes post their messages through the event loop.
// Also the injected input that tests and tools send (click, send, key, type).
#include <algorithm>
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"
#include "lua/text.h"

namespace zolk::sim {
namespace {

// Writes a number as Lua does for message data. number_to_text returns the length it wrote, which
// bounds the string, so no terminator is needed.
std::string number_text(double v) {
  char buf[lua::kNumberTextSize];
  return std::string(buf, lua::number_to_text(v, buf));
}

// A nil text clears the stored one. The text is checked before anything is written, so a failed
// call leaves both text and colour as they were. Without argument 4 an earlier colour stays in
// force.
void set_gui_text(Engine&, Call& c) {
  const Value& t = c.arg(3);
  std::optional<std::string> text = t.is_nil() ? std::optional<std::string>("") : text_form(t);
  if (!text) return c.fail(Status::Error, "the text is no text");
  c.self->gui.text = std::move(*text);
  if (c.present(4)) {
    c.self->gui.has_color = true;
    c.self->gui.red = c.arg(4);
    c.self->gui.green = c.arg(5);
    c.self->gui.blue = c.arg(6);
  }
}

void get_gui_text(Engine&, Call& c) { c.give_text(c.self->gui.text); }

void set_gui_image(Engine&, Call& c) {
  c.self->gui.image = c.arg(3);
  c.self->gui.opacity_image = c.arg(4);
  c.self->gui.clip_to_size = c.arg(5);
}

void enable_button(Engine&, Call& c) { c.self->gui.enabled = c.truthy(3); }

// Three outcomes share one field: off stores nil, on with argument 4 stores that value, and on
// without it stores true, which keeps "on but no text given" apart from off.
void set_tooltip(Engine&, Call& c) { c.self->gui.tooltip = c.truthy(3) ? (c.present(4) ? c.arg(4) : Value::of_bool(true)) : Value{}; }

// States are keyed by their text form, so the number 1 and the text "1" set the same entry and the
// later call wins.
void set_state_property(Engine&, Call& c) {
  std::optional<std::string> state = text_form(c.arg(3));
  if (!state) return c.fail(Status::Error, "the state is no number or text");
  c.self->gui.states[*state] = c.arg(4);
}

// The item at the zero-based index of argument i, or nullptr after failing.
ListItem* item_at(Call& c, int i) {
  std::int64_t index = 0;
  if (!c.whole(i, &index)) {
    c.fail(Status::Error, "the index is no whole number");
    return nullptr;
  }
  auto& items = c.self->gui.items;
  // The size itself is out of range: with three items, 0 to 2 pass. The sign is checked first
  // because the cast below would turn a negative index into a huge one.
  if (index < 0 || index >= static_cast<std::int64_t>(items.size())) {
    c.fail(Status::Error, "the index is out of range");
    return nullptr;
  }
  // The pointer leads into the list's own storage, so use it before anything is inserted or
  // erased.
  return &items[static_cast<std::size_t>(index)];
}

void enable_list_item(Engine&, Call& c) {
  if (ListItem* item = item_at(c, 3)) item->enabled = c.truthy(4);
}

void copy_to_clipboard(Engine& e, Call& c) {
  std::optional<std::string> text = text_form(c.arg(1));
  if (!text) return c.fail(Status::Error, "the text is no text");
  e.clipboard_ = std::move(*text);
}

void do_modal(Engine& e, Call& c) {
  std::optional<BaseID> id = c.id(1);
  if (!id) return c.fail(Status::Error, "arguments 1 and 2 are no base ID");
  // The none ID is a valid request that releases the modal object, so it must be handled before
  // the lookup, which would report it as unknown.
  if (id->none()) {
    e.modal_ = BaseID{};
    return;
  }
  Object* o = e.find_object(*id);
  // An ID that finds no object is an error only if reissued() denies it too; otherwise it falls
  // through and is reported as deleted.
  if (!o && !e.reissued(*id)) return c.fail(Status::Error, "no object has this base ID");
  if (!o || !o->alive) return c.fail(Status::Dead, "the object is deleted");
  e.modal_ = *id;
}

// Moves the focus at once and posts the messages after, the old holder's before the new one's.
// Focusing the holder again, or taking the focus from an object that lacks it, changes nothing and
// posts nothing.
void set_focus(Engine& e, Call& c) {
  const Constants& k = e.constants();
  BaseID id = c.self->id;
  if (c.truthy(3)) {
    if (e.focus_ == id) return;
    BaseID old = e.focus_;
    e.focus_ = id;
    // There may be no old holder, or it may have been deleted while it held the focus; just a live
    // one is told.
    if (e.live_object(old)) e.post_delivery(old, MsgKey::of(k.msg_unfocused), "", old, 0);
    e.post_delivery(id, MsgKey::of(k.msg_focused), "", id, 0);
  } else if (e.focus_ == id) {
    e.focus_ = BaseID{};
    e.post_delivery(id, MsgKey::of(k.msg_unfocused), "", id, 0);
  }
}

// Resolves the item ID at argument i for the two insert functions. On nullptr the call has already
// failed, as Error for an unknown ID or Dead for a deleted object, so callers simply return.
Object* live_item(Engine& e, Call& c, int i) {
  std::optional<BaseID> id = c.id(i);
  Object* o = id ? e.find_object(*id) : nullptr;
  if (!o && !(id && e.reissued(*id))) {
    c.fail(Status::Error, "the item names no object");
    return nullptr;
  }
  if (!o || !o->alive) {
    c.fail(Status::Dead, "the item is deleted");
    return nullptr;
  }
  return o;
}

void append_list_item(Engine& e, Call& c) {
  Object* item = live_item(e, c, 3);
  if (!item) return;
  // The ID takes arguments 3 and 4, hence the flag at 5. Nothing checks for duplicates: the same
  // object may stand in a list more than once.
  c.self->gui.items.push_back(ListItem{item->id, c.truthy(5)});
}

void insert_list_item(Engine& e, Call& c) {
  Object* item = live_item(e, c, 3);
  if (!item) return;
  double at = 0;
  if (!c.number(5, &at) || std::isnan(at)) return c.fail(Status::Error, "the index is no number");
  auto& items = c.self->gui.items;
  // Clamping is done on the double, before the cast, so infinities and huge values are in range by
  // then. With three items, -2 becomes 0, 1.7 becomes 1 and 10 becomes 3, the end. NaN has no
  // place in that order and is refused above.
  double clamped = std::min(std::max(std::floor(at), 0.0), static_cast<double>(items.size()));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(clamped), ListItem{item->id, c.truthy(6)});
}

// Takes an item out of the list; one marked for deletion is deleted.
void take_out(Engine& e, Object& list, std::size_t i) {
  // Copied, not referenced, because the erase below shifts or destroys the element while its ID
  // and flag are still needed.
  ListItem item = list.gui.items[i];
  list.gui.items.erase(list.gui.items.begin() + static_cast<std::ptrdiff_t>(i));
  // The deletion is posted as a message with the list as sender, so the object outlives this call
  // until the event loop delivers it.
  if (item.delete_on_remove && e.live_object(item.id))
    e.post_delivery(item.id, MsgKey::of(e.constants().msg_delete), "", list.id, 0);
}

void remove_list_item(Engine& e, Call& c) {
  std::optional<BaseID> id = c.id(3);
  if (!id) return c.fail(Status::Error, "the item names no object");
  // Removes the first match alone and returns at once, since the erase shifts the indices the loop
  // runs on.
  auto& items = c.self->gui.items;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].id == *id) return take_out(e, *c.self, i);
  c.fail(Status::Error, "the item is not in the list");
}

// Taking from the front posts the delete messages in list order. Each take_out shrinks the list by
// one, so the loop ends.
void remove_all_list_items(Engine& e, Call& c) {
  while (!c.self->gui.items.empty()) take_out(e, *c.self, 0);
}

// Sets the flag on this one item and leaves the others' selection alone. The message goes out even
// if the item already had that state.
void select_list_item(Engine& e, Call& c) {
  ListItem* item = item_at(c, 3);
  if (!item) return;
  std::int64_t index = 0;
  c.whole(3, &index);
  bool select = c.truthy(4);
  item->selected = select;
  const Constants& k = e.constants();
  // The data is the item's two ID parts and the zero-based index, parted by spaces: item (12, 34)
  // at index 2 gives "12 34 2".
  std::string data = number_text(static_cast<double>(item->id.id1)) + " " +
                     number_text(static_cast<double>(item->id.id2)) + " " + number_text(static_cast<double>(index));
  e.post_delivery(c.self->id, MsgKey::of(select ? k.msg_listbox_selected : k.msg_listbox_deselected), data,
                  c.self->id, 0);
}

// A bad index here gives no result and does not fail the call, unlike the functions that go
// through item_at.
void list_item_id(Engine&, Call& c) {
  std::int64_t index = 0;
  const auto& items = c.self->gui.items;
  if (!c.whole(3, &index) || index < 0 || index >= static_cast<std::int64_t>(items.size())) return;
  c.give_id(items[static_cast<std::size_t>(index)].id);
}

// Gives the first match. An unreadable ID skips the loop and ends in the same -1 as an item that
// is not listed.
void list_item_index(Engine&, Call& c) {
  std::optional<BaseID> id = c.id(3);
  const auto& items = c.self->gui.items;
  for (std::size_t i = 0; id && i < items.size(); ++i)
    if (items[i].id == *id) return c.give_int(static_cast<std::int64_t>(i));
  c.give_int(-1);
}

void total_list_items(Engine&, Call& c) { c.give_int(static_cast<std::int64_t>(c.self->gui.items.size())); }

void scrollbar_pos(Engine&, Call& c) { c.give(c.self->gui.scroll_position); }

void current_point(Engine& e, Call& c) {
  c.give_int(e.pointer_x_);
  c.give_int(e.pointer_y_);
}

void is_key_down(Engine& e, Call& c) {
  std::int64_t vk = 0;
  if (!c.whole(1, &vk)) return c.fail(Status::Error, "VK_Type is no whole number");
  c.give_bool(e.keys_down_.count(static_cast<int>(vk)) != 0);
}

// Handlers that use c.self dereference it without a check, so their rows must carry
// Target::Object.
const GlueFunction kFunctions[] = {
    {"SetGUIText", set_gui_text, Target::Object},
    {"GetGUIText", get_gui_text, Target::Object},
    {"SetGUIImage", set_gui_image, Target::Object},
    {"EnableButton", enable_button, Target::Object},
    {"SetTooltip", set_tooltip, Target::Object},
    {"SetStateProperty", set_state_property, Target::Object},
    {"EnableListItem", enable_list_item, Target::Object},
    {"CopyStringToClipboard", copy_to_clipboard},
    {"DoModal", do_modal},
    {"SetFocus", set_focus, Target::Object},
    {"AppendListItem", append_list_item, Target::Object},
    {"InsertListItem", insert_list_item, Target::Object},
    {"RemoveListItem", remove_list_item, Target::Object},
    {"RemoveAllListItems", remove_all_list_items, Target::Object},
    {"SelectListItem", select_list_item, Target::Object},
    {"GetListItemID", list_item_id, Target::Object},
    {"GetListItemIndex", list_item_index, Target::Object, Failure::MinusOne},
    {"GetTotalListItem", total_list_items, Target::Object},
    {"GetScrollbarPos", scrollbar_pos, Target::Object},
    {"GetCurrPoint", current_point},
    {"IsKeyDown", is_key_down, Target::None, Failure::False},
};

}  // namespace

std::span<const GlueFunction> gui_glue() { return kFunctions; }

// ---- injected input ----

void Engine::click(BaseID target, std::int64_t delay) {
  const Object* o = live_object(target);
  if (!o) return;
  double x = 0, y = 0;
  // Positions are relative to the graphic parent, so they are summed up the chain: (10, 5) inside
  // (100, 50) gives (110, 55). The break ends a chain that leads back to the clicked object.
  for (const Object* at = o; at;) {
    x += at->transform.position[0];
    y += at->transform.position[1];
    at = at->graphic_parent.none() ? nullptr : find_object(at->graphic_parent);
    if (at == o) break;
  }
  // With a hit area the click lands in its middle: left 0 and right 40 add 20 to x. Otherwise it
  // lands on the object's own position.
  if (o->hit.set) {
    x += (o->hit.left + o->hit.right) / 2;
    y += (o->hit.top + o->hit.bottom) / 2;
  }
  // Limits a coordinate to 0..65535, so that x cannot spill into y when both are packed into one
  // number below.
  auto word = [](double v) { return static_cast<std::int64_t>(std::min(std::max(std::floor(v), 0.0), 65535.0)); };
  // The pointer moves now, even if a delay holds the button messages back.
  pointer_x_ = static_cast<int>(word(x));
  pointer_y_ = static_cast<int>(word(y));
  // y fills the high 16 bits and x the low ones: (110, 55) packs to 55 * 65536 + 110 = 3604590.
  std::string data = "0 " + number_text(static_cast<double>(word(y) * 65536 + word(x))) + " " + number_text(k_.vk_lbutton);
  post_delivery(target, MsgKey::of(k_.msg_lbutton_down), data, target, delay, true);
  post_delivery(target, MsgKey::of(k_.msg_lbutton_up), data, target, delay, true);
}

void Engine::send(BaseID target, MsgKey key, std::string data, std::int64_t delay) {
  post_delivery(target, std::move(key), std::move(data), target, delay, true);
}

// Changes what IsKeyDown reports from now on; no message is posted.
void Engine::key(int vk, bool down) {
  if (down)
    keys_down_.insert(vk);
  else
    keys_down_.erase(vk);
}

void Engine::type(BaseID target, std::string text) {
  Object* o = live_object(target);
  if (!o) return;
  // Copied here because the text is moved into the message next. GetGUIText thus shows the new
  // text before the submit message is delivered.
  o->gui.text = text;
  post_delivery(target, MsgKey::of(k_.msg_editbox_submitted), std::move(text), target, 0, true);
}

}  // namespace zolk::sim
