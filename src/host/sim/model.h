// The stand-in engine's object model: engine objects by base ID, their
// records, tree links and GUI state, message registrations, timers and the
// events waiting on the virtual clock. Every container that output may walk
// is ordered (maps, vectors in insertion order), so runs repeat exactly.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/sim/value.h"

namespace zolk::sim {

struct BaseID {
  std::int64_t id1 = 0;
  std::int64_t id2 = 0;
  bool none() const { return id1 == 0 && id2 == 0; }
  friend bool operator==(const BaseID&, const BaseID&) = default;
  friend auto operator<=>(const BaseID&, const BaseID&) = default;
};

// A message ID: a number or a text; the two forms never match each other,
// so the digits "5" and the number 5 are different messages.
struct MsgKey {
  bool is_text = false;
  double number = 0;
  std::string text;
  static MsgKey of(double n) { return MsgKey{false, n, {}}; }
  static MsgKey of(std::string s) { return MsgKey{true, 0, std::move(s)}; }
  friend bool operator==(const MsgKey& a, const MsgKey& b) {
    return a.is_text == b.is_text && (a.is_text ? a.text == b.text : a.number == b.number);
  }
  friend bool operator<(const MsgKey& a, const MsgKey& b) {
    if (a.is_text != b.is_text) return !a.is_text;
    return a.is_text ? a.text < b.text : a.number < b.number;
  }
  Value value() const { return is_text ? Value::of_text(text) : number_value(); }
  Value number_value() const;
};

struct Registration {
  BaseID receiver;
  std::string method;
  bool use_sender = false;
};

struct ListItem {
  BaseID id;
  bool delete_on_remove = false;
  bool enabled = true;
  bool selected = false;
};

struct GuiState {
  std::string text;
  bool has_color = false;
  Value red, green, blue;
  Value image, opacity_image, clip_to_size;
  bool enabled = true;
  Value tooltip;  // the tooltip set; nil when reset
  std::map<std::string, Value> states;  // SetStateProperty by state's text form
  std::vector<ListItem> items;
  Value scroll_position = Value::of_int(0);
};

struct Transform {
  double position[3] = {0, 0, 0};
  double rotation[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
};

struct Rect {
  bool set = false;
  double left = 0, top = 0, right = 0, bottom = 0;
};

enum class ObjectKind : std::uint8_t { Logic, Graphic, Database };

class Database;

struct Object {
  BaseID id;
  ObjectKind kind = ObjectKind::Logic;
  std::int64_t foid = 0;
  std::int64_t logic_type = 0;
  std::string name;
  std::map<std::string, Value> records;  // by component name
  std::int64_t flags = 0;
  Transform transform;
  Rect hit;
  BaseID logic_parent, graphic_parent;
  std::vector<BaseID> logic_children, graphic_children;
  BaseID graphic;  // the graphic attached to this logic object
  BaseID owner;    // the logic object this graphic is attached to
  Value socket;    // AttachToSocket's target and bone, as given
  GuiState gui;
  bool alive = true;
  std::map<std::string, std::uint64_t> timers;  // timer name -> timer number
  std::unique_ptr<Database> db;

  Object();
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
  ~Object();
};

struct Timer {
  BaseID object;
  std::string name;
  std::string method;
  std::int64_t period = 1;
  std::int64_t due = 0;
};

enum class EventKind : std::uint8_t { Delivery, Tick, Callback, Load };

struct Event {
  std::int64_t due = 0;
  std::uint64_t seq = 0;
  EventKind kind = EventKind::Delivery;
  BaseID target;
  BaseID origin;
  MsgKey key;          // Delivery
  std::string data;    // Delivery, Callback; Load: the script's text
  std::string method;  // Callback; Load: the script's root-relative path
  std::uint64_t timer = 0;  // Tick
  bool input = false;  // injected input: dropped when disabled or outside the modal object
};

// The queue: events grouped by due time, each group in posting order (the
// posting numbers only grow, so appending keeps a group sorted). The events
// themselves stay in their slots.
struct DueGroup {
  std::vector<std::uint32_t> slots;
  std::size_t head = 0;  // the next to run
};

}  // namespace zolk::sim
