/*
 * Builds the whole XML report in one string and writes it with a single fwrite. write_junit goes
 * over the results twice, since the root element carries totals that must be known before the
 * first suite is added. Names and messages go through escape, which relies on utf8_length to keep
 * valid sequences and replace other bytes, so that odd test output does not break the XML.
 */
#include "host/test_runner/junit.h"

#include <string>

namespace zolk::test_runner {
namespace {

// The length of the valid UTF-8 sequence at s (at most n bytes), or 0.
std::size_t utf8_length(const unsigned char* s, std::size_t n) {
  // n must be at least 1, as the first byte is read without a check.
  unsigned char c = s[0];
  // The high bits of the first byte give the length: 0xE2 is 1110 0010, so c >> 4 is 14 and the
  // sequence has 3 bytes. A continuation byte such as 0x82 fits no case and gives 0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (std::size_t i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates, code points past U+10FFFF, and U+FFFE and
  // U+FFFF, which XML does not allow either.
  if (c == 0xC0 || c == 0xC1 || c > 0xF4) return 0;
  if (c == 0xE0 && s[1] < 0xA0) return 0;
  // 0xED 0xA0 0x80 would decode to U+D800, the first surrogate.
  if (c == 0xED && s[1] >= 0xA0) return 0;
  if (c == 0xF0 && s[1] < 0x90) return 0;
  // U+10FFFF is 0xF4 0x8F 0xBF 0xBF, hence the limit of 0x90.
  if (c == 0xF4 && s[1] >= 0x90) return 0;
  if (c == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;
  return len;
}

// Text escaped for XML: markup characters as entities; control characters
// XML forbids and bytes that are not UTF-8 as U+FFFD.
std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t len = utf8_length(s + i, n - i);
    // Only one byte is replaced before trying again, so a cut-off 0xE2 0x82 at the end yields two
    // U+FFFD, and a valid character right after a bad byte survives.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

// Without a line break find gives npos and substr returns the whole text.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

bool write_junit(std::FILE* f, const std::vector<FileResult>& files) {
  std::size_t tests = 0, failures = 0, skipped = 0;
  double total = 0;
  for (const FileResult& file : files) {
    total += file.seconds;
    for (const TestResult& t : file.tests) {
      ++tests;
      failures += t.outcome == Outcome::Failed;
      skipped += t.outcome == Outcome::Skipped;
    }
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=\"zolk test\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\" time=\"" +
         seconds(total) + "\">\n";
  for (const FileResult& file : files) {
    std::size_t fails = 0, skips = 0;
    for (const TestResult& t : file.tests) {
      fails += t.outcome == Outcome::Failed;
      skips += t.outcome == Outcome::Skipped;
    }
    std::string suite = escape(file.display);
    out += "  <testsuite name=\"" + suite + "\" tests=\"" + std::to_string(file.tests.size()) + "\" failures=\"" +
           std::to_string(fails) + "\" errors=\"0\" skipped=\"" + std::to_string(skips) + "\" time=\"" +
           seconds(file.seconds) + "\">\n";
    for (const TestResult& t : file.tests) {
      out += "    <testcase name=\"" + escape(t.name) + "\" classname=\"" + suite + "\" file=\"" + suite + "\"";
      // TestResult starts line at 0, which leaves the attribute out.
      if (t.line > 0) out += " line=\"" + std::to_string(t.line) + "\"";
      out += " time=\"" + seconds(t.seconds) + "\"";
      if (t.outcome == Outcome::Passed) {
        out += "/>\n";
        continue;
      }
      out += ">\n";
      if (t.outcome == Outcome::Skipped)
        out += "      <skipped/>\n";
      else
        out += "      <failure message=\"" + escape(first_line(t.message)) + "\">" + escape(t.message) +
               "</failure>\n";
      out += "    </testcase>\n";
    }
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  // True means stdio took every byte; nothing here flushes or closes f, so a late disk error shows
  // only when the caller does.
  return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

}  // namespace zolk::test_runner
