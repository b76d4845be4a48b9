/*
 * Turns values into JSON text, appended to a string the caller owns. json_value walks a value
 * recursively, passing numbers to json_number and texts to json_text, which chooses between a
 * quoted string, base64 and a bare length. is_utf8 decides that choice, because json_string copies
 * bytes from 0x80 up unchanged and relies on its input being valid. Tables with keyed entries are
 * sorted before writing, so the order in which they were collected does not reach the output. The
 * functions share no state between calls.
 */
#include "host/sim/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace zolk::sim {

bool is_utf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned cp;
    // The lead byte fixes the sequence length. C0 and C1 are left out because they could only
    // begin overlong two-byte forms, and F5 and up would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // A text that ends in the middle of a sequence is not UTF-8.
      if (i + k >= n) return false;
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses code points written longer than needed (E0 80 80), those above U+10FFFF (F4 90 80
    // 80) and the surrogates. Two-byte forms need no length check, as C2 already starts at 0x80.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

void base64(std::string& out, std::string_view s) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for texts shorter than two bytes.
  for (; i + 2 < s.size(); i += 3) {
    // Three bytes become four 6-bit digits: "Man" gives "TWFu". The unsigned casts keep bytes from
    // 0x80 up from smearing sign bits over their neighbours.
    unsigned v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8) |
                 static_cast<unsigned char>(s[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over at most, padded to a full group: "M" gives "TQ==" and "Ma"
  // gives "TWE=".
  std::size_t rest = s.size() - i;
  if (rest == 1) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

void json_string(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void json_number(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "\"$nan\"";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "\"$inf\"" : "\"$-inf\"";
    return;
  }
  char buf[40];
  // Whole numbers below 2^53 go through an integer, so they never get an exponent; negative zero
  // comes out as 0.
  if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
    out.append(buf, r.ptr);
    return;
  }
  // 17 significant digits tell any two doubles apart, at the price of forms like
  // 0.10000000000000001 for 0.1.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
  out.append(buf, r.ptr);
}

namespace {

void json_text(std::string& out, const std::string& s) {
  // Tested first, so an overlong text is never scanned or copied. The limit counts bytes, and a
  // text of exactly 65536 is still written in full.
  if (s.size() > kTraceTextLimit) {
    out += "{\"$long\":";
    json_number(out, static_cast<double>(s.size()));
    out += '}';
  } else if (is_utf8(s)) {
    json_string(out, s);
  } else {
    out += "{\"$bytes\":\"";
    base64(out, s);
    out += "\"}";
  }
}

// The object key a table key is shown under.
std::string key_text(const Value& k) {
  // The result is raw text that json_string escapes later. It need not be unique: every table key
  // reads "$table", so json_value has to break ties.
  std::string s;
  switch (k.kind) {
    case Value::Kind::Text:
      if (is_utf8(k.text)) return k.text;
      s = "$bytes:";
      base64(s, k.text);
      return s;
    case Value::Kind::Integer:
      return std::to_string(k.integer);
    case Value::Kind::Real:
      json_number(s, k.real);
      // json_number puts quotes around NaN and the infinities; they are cut off here because the
      // key is quoted again when written.
      if (!s.empty() && s.front() == '"') s = s.substr(1, s.size() - 2);
      return s;
    case Value::Kind::Boolean:
      return k.boolean ? "true" : "false";
    case Value::Kind::Table:
      return "$table";
    default:
      return "$function";
  }
}

}  // namespace

void json_value(std::string& out, const Value& v, int depth) {
  switch (v.kind) {
    case Value::Kind::Nil:
      out += "null";
      return;
    case Value::Kind::Boolean:
      out += v.boolean ? "true" : "false";
      return;
    case Value::Kind::Integer:
      // Integers from 2^53 up are written as doubles, the same as a real of that size:
      // 9007199254740993 comes out as 9007199254740992.
      if (v.integer > -9007199254740992LL && v.integer < 9007199254740992LL)
        out += std::to_string(v.integer);
      else
        json_number(out, static_cast<double>(v.integer));
      return;
    case Value::Kind::Real:
      json_number(out, v.real);
      return;
    case Value::Kind::Text:
      json_text(out, v.text);
      return;
    case Value::Kind::Function:
      out += "\"$function\"";
      return;
    case Value::Kind::Userdata:
      out += "\"$userdata\"";
      return;
    case Value::Kind::Thread:
      out += "\"$thread\"";
      return;
    case Value::Kind::Cycle:
      out += "\"$cycle\"";
      return;
    case Value::Kind::Deep:
      out += "\"$deep\"";
      return;
    case Value::Kind::Table:
      break;
  }
  // Checked after the switch, so at depth 9 a table becomes "$deep" while a number or text there
  // is still written out.
  if (depth > kTraceDepth) {
    out += "\"$deep\"";
    return;
  }
  const TableData& t = *v.table;
  // An empty table has no keyed entries either and is written as [].
  if (t.keyed.empty()) {
    out += '[';
    for (std::size_t i = 0; i < t.list.size(); ++i) {
      if (i) out += ',';
      json_value(out, t.list[i], depth + 1);
    }
    out += ']';
    return;
  }
  // Keys that read the same (the number 1 and the text "1") are ordered by
  // kind, so no enumeration order of the state shows through.
  struct Entry {
    std::string key;
    int kind;
    // Points into the table being written, so the entries must not outlive it.
    const Value* value;
  };
  std::vector<Entry> entries;
  entries.reserve(t.list.size() + t.keyed.size());
  // In a mixed table the list part joins under its one-based positions. Keys sort as text, so "10"
  // comes before "2".
  for (std::size_t i = 0; i < t.list.size(); ++i)
    entries.push_back({std::to_string(i + 1), static_cast<int>(Value::Kind::Integer), &t.list[i]});
  for (const auto& kv : t.keyed) entries.push_back({key_text(kv.first), static_cast<int>(kv.first.kind), &kv.second});
  std::sort(entries.begin(), entries.end(), [depth](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.kind != b.kind) return a.kind < b.kind;
    std::string x, y;  // two tables as keys: by what they hold
    // Entries with equal key text and kind are ordered by the JSON of their values. If that is
    // equal too, both write the same bytes and their order cannot show.
    json_value(x, *a.value, depth + 1);
    json_value(y, *b.value, depth + 1);
    return x < y;
  });
  out += '{';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    json_string(out, entries[i].key);
    out += ':';
    json_value(out, *entries[i].value, depth + 1);
  }
  out += '}';
}

}  // namespace zolk::sim
