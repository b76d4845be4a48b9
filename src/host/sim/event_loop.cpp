// The virtual clock and the event loop: one queue ordered by (due time,
// posting number). An event posted while another runs gets a later number, so
// a delay of 0 runs in the same instant after what was queued already; only
// the loop and Sleep move the clock, and never backwards.
#include <algorithm>

#include "host/sim/engine.h"

namespace zolk::sim {

// Turns a relative delay into an absolute due time, reading a negative delay as 0. The test
// subtracts from INT64_MAX instead of adding first, so the sum can't overflow: with now_ at 40, a
// delay of 60 gives 100, and a delay of INT64_MAX gives INT64_MAX.
std::int64_t Engine::due_after(std::int64_t delay) const {
  if (delay < 0) delay = 0;
  return delay > INT64_MAX - now_ ? INT64_MAX : now_ + delay;
}

// Takes a slot, resets it to an empty Delivery and queues it before the caller has filled it in.
// Callers write the remaining fields through the returned reference but must leave due and seq
// alone, because the slot already sits in the group for that due time.
Event& Engine::new_event(std::int64_t due) {
  std::uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Event& e = slots_[slot];  // a reused slot: every field is set afresh, texts keep their buffers
  e.due = due;
  e.seq = next_event_++;
  e.kind = EventKind::Delivery;
  e.target = e.origin = BaseID{};
  e.key.is_text = false;
  e.key.number = 0;
  e.key.text.clear();
  e.data.clear();
  e.method.clear();
  e.timer = 0;
  e.input = false;
  // Slots are appended in posting order, so reading a group from its head gives the order by
  // posting number without comparing seq.
  queue_[due].slots.push_back(slot);
  ++pending_;
  return e;
}

// The delay decides here: whatever due the event carried is overwritten.
void Engine::post(Event e, std::int64_t delay) {
  e.due = due_after(delay);
  post_at(std::move(e));
}

// Takes e.due as an absolute time. A time already past is accepted; the event then runs at the
// current clock, since the loop only ever raises now_.
void Engine::post_at(Event e) {
  Event& slot = new_event(e.due);
  // The assignment below replaces the whole event, its number included, so the number new_event
  // gave is kept aside and put back.
  std::uint64_t seq = slot.seq;
  slot = std::move(e);
  slot.seq = seq;
}

// Fills the slot field by field instead of building an Event first. The kind isn't set because
// new_event already made it a Delivery, and the key's text is moved only for a text key, as
// new_event left it empty.
void Engine::post_delivery(BaseID target, MsgKey key, std::string data, BaseID origin, std::int64_t delay,
                           bool input) {
  Event& e = new_event(due_after(delay));
  e.target = target;
  e.origin = origin;
  e.key.is_text = key.is_text;
  e.key.number = key.number;
  if (key.is_text) e.key.text = std::move(key.text);
  e.data = std::move(data);
  e.input = input;
}

// Moves the clock without running anything; events that fell due meanwhile run later, at the new
// time. A value that is not positive, or that would carry the clock past INT64_MAX, changes
// nothing.
void Engine::sleep(std::int64_t ms) {
  if (ms > 0 && ms <= INT64_MAX - now_) now_ += ms;
}

RunEnd Engine::run() {
  // A negative until_ms means no fixed end. Say the last event is due at 320: with until_ms at 500
  // the clock finishes at 500 and the reason is "until"; without it, and with a larger
  // max_time_ms, it stays at 320 and the reason is "idle".
  bool until = options_.until_ms >= 0;
  RunEnd r = loop(until ? options_.until_ms : options_.max_time_ms, until);
  std::string line;
  const char* why = r == RunEnd::Until      ? "until"
                    : r == RunEnd::Idle     ? "idle"
                    : r == RunEnd::MaxTime  ? "max-time"
                    : r == RunEnd::Livelock ? "livelock"
                    : r == RunEnd::StrictAssert ? "strict-assert"
                    : r == RunEnd::StrictUnsupported ? "strict-unsupported"
                                            : "strict";
  trace_event("end", {Value::of_text(why), Value::of_int(static_cast<std::int64_t>(pending_))});
  return r;
}

RunEnd Engine::advance(std::int64_t ms) {
  if (ms < 0) ms = 0;
  return loop(ms > INT64_MAX - now_ ? INT64_MAX : now_ + ms, true);
}

// A time before now_ is raised to now_, so the call still runs what is already due and doesn't
// turn the clock back.
RunEnd Engine::run_until(std::int64_t t) { return loop(std::max(t, now_), true); }

// Runs events due up to and including limit until the queue is empty, the next event is later, or
// something sets end_. set_clock tells whether reaching limit is the goal (Until) or a cap
// (MaxTime).
RunEnd Engine::loop(std::int64_t limit, bool set_clock) {
  // A handler that calls back into the loop doesn't start a nested one; it just gets the current
  // end_. After a final end no further call runs anything.
  if (dispatching_ || final_end(end_)) return end_;
  end_ = RunEnd::None;
  dispatching_ = true;
  while (!queue_.empty() && end_ == RunEnd::None) {
    auto first = queue_.begin();
    if (first->first > limit) break;
    DueGroup& group = first->second;
    std::uint32_t slot = group.slots[group.head++];
    // An exhausted group is erased before its last event runs. If that event posts with delay 0,
    // new_event creates a new group under the same due time, which is again first in the queue.
    if (group.head == group.slots.size()) queue_.erase(first);
    --pending_;
    Event& e = slots_[slot];  // a deque: posting while it runs moves nothing
    // After a Sleep the event may be overdue; it then runs at the later clock.
    if (e.due > now_) now_ = e.due;
    if (now_ != instant_) {
      instant_ = now_;
      instant_events_ = 0;
    }
    // Counts events run at one clock value, whatever their due times. With a limit of 3, the
    // fourth event at the same instant ends the run; it has already left the queue and isn't
    // dispatched.
    if (++instant_events_ > options_.max_events_per_instant) {
      free_slots_.push_back(slot);
      end_ = RunEnd::Livelock;
      sim_log("livelock: more than " + std::to_string(options_.max_events_per_instant) + " events at t=" +
              std::to_string(now_) + " ms; the run stops (handlers keep posting at the same instant)");
      trace_event("livelock", {Value::of_int(options_.max_events_per_instant)});
      break;
    }
    ++events_run_;
    dispatch(e);
    // The slot is given back only after dispatch, so events posted by the handler can't overwrite
    // the one still being read.
    free_slots_.push_back(slot);
  }
  dispatching_ = false;
  if (end_ == RunEnd::None) {
    // Until moves the clock to the limit even when the queue ran dry earlier, so successive
    // advance calls add up: two of 50 from 0 end at 100.
    if (set_clock) {
      if (limit > now_) now_ = limit;
      end_ = RunEnd::Until;
    } else if (queue_.empty()) {
      end_ = RunEnd::Idle;
    } else {
      if (limit > now_) now_ = limit;
      end_ = RunEnd::MaxTime;
    }
  }
  return end_;
}

// Routes one event by kind. Ticks skip the live check here because tick looks its timer up by id;
// Callback and Load events for a dead object are only traced. A Delivery leaves the switch and
// goes through the checks below.
void Engine::dispatch(Event& e) {
  switch (e.kind) {
    case EventKind::Tick:
      tick(e.timer);
      return;
    case EventKind::Callback: {
      if (!live_object(e.target)) {
        trace_event("dead", {Value::of_int(e.target.id1), Value::of_int(e.target.id2), Value::of_text(e.method)});
        return;
      }
      EntryResult r = call_handler(e.method, e.target, e.origin, e.data);
      if (!r.ok && !r.missing) on_handler_error("CallHandler(" + e.method + ")", r.error);
      return;
    }
    case EventKind::Load:
      if (!live_object(e.target)) {
        trace_event("dead", {Value::of_int(e.target.id1), Value::of_int(e.target.id2), Value::of_text(e.method)});
        return;
      }
      run_load(e.target, e.method, e.data, false);
      return;
    case EventKind::Delivery:
      break;
  }
  Object* target = live_object(e.target);
  if (!target) {
    trace_event("dead", {Value::of_int(e.target.id1), Value::of_int(e.target.id2), e.key.value()});
    return;
  }
  if (e.input) {
    // Injected input reaches only enabled objects inside the modal object.
    bool inside = modal_.none();
    for (BaseID at = e.target; !inside && !at.none();) {
      if (at == modal_) inside = true;
      const Object* o = find_object(at);
      if (!o) break;
      at = !o->graphic_parent.none() ? o->graphic_parent : !o->logic_parent.none() ? o->logic_parent : o->owner;
    }
    if (!inside || !target->gui.enabled) {
      trace_event("dropped", {Value::of_int(e.target.id1), Value::of_int(e.target.id2), e.key.value(),
                              Value::of_text(inside ? "disabled" : "outside the modal object")});
      return;
    }
  }
  // The delete message is carried out here and doesn't go through deliver. As it comes after the
  // input check, an injected one is dropped under the same conditions as other input.
  if (!e.key.is_text && e.key.number == k_.msg_delete) {
    delete_object(e.target);
    return;
  }
  deliver(e);
}

// Finds the receivers by sender, then by message key, and calls each one's registered method. The
// list of receivers is fixed at the start, so one registered by a handler during the delivery
// isn't called for this message.
void Engine::deliver(const Event& e, bool trace_undelivered) {
  auto sender = registrations_.find(e.target);
  const std::vector<Registration>* entries = nullptr;
  if (sender != registrations_.end()) {
    auto m = sender->second.find(e.key);
    if (m != sender->second.end() && !m->second.empty()) entries = &m->second;
  }
  if (!entries) {
    if (!trace_undelivered) return;
    trace_event("undelivered",
                {Value::of_int(e.target.id1), Value::of_int(e.target.id2), e.key.value(), Value::of_text(e.data)});
    return;
  }
  // The receivers as they were when the message arrived.
  BaseID few[4];
  // Up to four receivers fit in the local array; only from five on is the heap used.
  std::vector<BaseID> many;
  std::size_t count = entries->size();
  if (count > 4) many.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (count > 4) many.push_back((*entries)[i].receiver);
    else few[i] = (*entries)[i].receiver;
  std::uint64_t version = registrations_version_;
  for (std::size_t i = 0; i < count; ++i) {
    BaseID receiver = count > 4 ? many[i] : few[i];
    const Registration* r = &(*entries)[i];
    if (version != registrations_version_) {
      // A handler changed the registrations: the rest are looked up afresh.
      auto s = registrations_.find(e.target);
      if (s == registrations_.end()) return;
      auto m = s->second.find(e.key);
      if (m == s->second.end()) return;
      auto it = std::find_if(m->second.begin(), m->second.end(),
                             [&](const Registration& x) { return x.receiver == receiver; });
      if (it == m->second.end()) continue;
      r = &*it;
    }
    // An earlier handler in this same delivery may have deleted the receiver.
    if (!live_object(receiver)) continue;
    std::string method = r->method;  // the registration may change during the call
    BaseID from = r->use_sender ? e.target : e.origin;
    EntryResult res = call_handler(method, receiver, from, e.data);
    if (!res.ok && !res.missing) on_handler_error("CallHandler(" + method + ")", res.error);
  }
}

// Setting a name again replaces the old timer under a new id. The period is at least 1, since a
// period of 0 would keep ticking within one instant until the livelock limit.
void Engine::set_timer(Object& o, const std::string& name, std::int64_t period, const std::string& method) {
  reset_timer(o, name);
  std::uint64_t id = next_timer_++;
  Timer& t = timers_[id];
  t.object = o.id;
  t.name = name;
  t.method = method;
  t.period = std::max<std::int64_t>(period, 1);
  t.due = now_ + t.period;
  o.timers[name] = id;
  Event& e = new_event(due_after(t.period));
  e.kind = EventKind::Tick;
  e.target = o.id;
  e.timer = id;
}

// Leaves the queued Tick event where it is; when it comes up, tick finds no timer with that id and
// returns. Until then it still counts as pending.
void Engine::reset_timer(Object& o, const std::string& name) {
  auto it = o.timers.find(name);
  if (it == o.timers.end()) return;
  timers_.erase(it->second);
  o.timers.erase(it);
}

void Engine::tick(std::uint64_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;  // reset or replaced since
  BaseID object = it->second.object;
  // Name and method are copied because the handler may reset this very timer and so destroy the
  // entry.
  std::string name = it->second.name;
  std::string method = it->second.method;
  EntryResult r = call_handler(method, object, BaseID{}, name, true);
  // Looked up again after the call: if the handler reset the timer or set the name anew, this id
  // is gone and the replacement already has its own event queued.
  it = timers_.find(id);
  if (it == timers_.end()) return;
  Object* o = live_object(object);
  bool end = !o;
  if (!r.ok && !r.missing) {
    on_handler_error("CallHandler(" + method + ")", r.error);
    sim_log("timer " + name + " of " + std::to_string(object.id1) + " " + std::to_string(object.id2) +
            " stopped after the error");
    // An error ends the timer, as does a first result equal to k_.result_not_found. A missing
    // handler does neither, so the timer goes on.
    end = true;
  } else if (!r.ret.empty() && r.ret[0].is_number() && r.ret[0].number() == k_.result_not_found) {
    end = true;
  }
  if (end) {
    if (o) o->timers.erase(name);
    timers_.erase(it);
    return;
  }
  // Fixed rate: the next tick is due one period after the last was due, so
  // ticks a Sleep skipped catch up.
  Timer& t = it->second;
  // With a period of 100 and a tick due at 100 whose handler sleeps 250, the clock stands at 350.
  // The ticks due at 200 and 300 both run at 350, and the next waits for 400.
  t.due += t.period;
  Event& e = new_event(t.due);
  e.kind = EventKind::Tick;
  e.target = object;
  e.timer = id;
}

}  // namespace zolk::sim
