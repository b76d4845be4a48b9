// The framework's one tokenizer: SplitBySeparator and the C++ form every
// text utility uses.
//
// A separator is a pattern of the script language. Patterns that are one
// character class ("[ ]", "[./]", "%s", a plain byte), optionally followed by
// "+", are matched here directly; every other pattern goes to the string
// library's own matcher. A pattern that can match empty text is refused: the
// split would not advance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lua/api.h"

namespace zolk {

// A set of bytes.
struct ByteSet {
  std::uint64_t bits[4] = {0, 0, 0, 0};

  void add(unsigned char c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); }
  bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
  void invert() {
    for (auto& w : bits) w = ~w;
  }
  int count() const;
  // The only member when there is exactly one, else -1.
  int single() const;

  // The set of the given bytes, taken literally.
  static ByteSet of(const char* chars, std::size_t n);
  static ByteSet of(const char* chars) { return of(chars, std::strlen(chars)); }
};

// A separator the tokenizer matches by itself: one byte of `set`, or with
// `run` a run of one or more of them.
struct Separator {
  ByteSet set;
  bool run = false;
};

// Reads a pattern made of exactly one character class, with the script
// language's meaning (sets with ranges, "%a"-style classes, "^" negation,
// "." for any byte), optionally followed by "+". Answers false for any other
// pattern, malformed ones included.
bool parse_simple_separator(const char* pattern, std::size_t n, Separator* out);

struct Piece {
  const char* data;
  std::size_t size;
};

// Walks the pieces of a text in order, by the splitting rule of
// SplitBySeparator: empty pieces only when keep_empty is set, in which case a
// text with n separators gives n + 1 pieces. Holds no resources.
class PieceCursor {
 public:
  PieceCursor(const char* s, std::size_t len, const Separator& sep, bool keep_empty)
      : s_(s), len_(len), sep_(&sep), single_(sep.set.single()), keep_(keep_empty) {}

  bool next(Piece* out);

 private:
  // Position of the next separator byte at or after `from`, or len_.
  std::size_t find(std::size_t from) const;

  const char* s_;
  std::size_t len_;
  std::size_t pos_ = 0;
  const Separator* sep_;
  int single_;
  bool keep_;
  bool done_ = false;
};

// Pushes the new piece list of the text.
void push_pieces(lua_State* L, const char* s, std::size_t len, const Separator& sep, bool keep_empty);

// The last non-empty piece of the text between separator bytes; false when
// there is none.
bool last_piece(const char* s, std::size_t len, const ByteSet& sep, Piece* out);

// Pushes the non-empty pieces of the text at idx joined by `with` (runs of
// separators become one `with`, separators at both ends vanish) and answers
// true; pushes nothing and answers false when the text holds no piece. A text
// without separators is pushed as it is.
bool push_joined(lua_State* L, int idx, const ByteSet& sep, const char* with, std::size_t with_len);

void open_split(lua_State* L, int ns);

}  // namespace zolk
