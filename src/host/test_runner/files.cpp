/*
 * Turns the paths of a command line into a list of test files without duplicates, and builds and
 * removes the temporary folder a test works in. find_test_files sends folders through walk and
 * takes single files directly; both ways describe fills in the TestFile. make_sandbox copies the
 * root first and the fixture second, so the fixture's files win. Walking passes over folders it
 * cannot read, while copying stops at the first error and hands back a message.
 */
#include "host/test_runner/files.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace zolk::test_runner {
namespace fs = std::filesystem;

namespace {

constexpr const char kSuffix[] = "_test.lua";

// The name must be longer than the 9-character suffix, so a file called just "_test.lua" does not
// count.
bool is_test_name(const std::string& name) {
  std::size_t n = sizeof kSuffix - 1;
  return name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0;
}

// "dir/name_test" for "dir/name_test.lua".
fs::path fixture_of(const fs::path& file) {
  fs::path f = file;
  f.replace_extension();
  return f;
}

TestFile describe(const fs::path& shown) {
  TestFile t;
  t.display = shown.generic_string();
  fs::path abs = fs::absolute(shown).lexically_normal();
  t.absolute = abs.string();
  t.folder = abs.parent_path().string();
  std::error_code ec;
  fs::path fixture = fixture_of(abs);
  // symlink_status looks at the entry itself, so a link to a folder is not taken as a fixture.
  if (fs::is_directory(fs::symlink_status(fixture, ec))) t.fixture = fixture.string();
  return t;
}

void walk(const fs::path& dir, std::vector<TestFile>* out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  // Collected before the second pass because a folder sorts ahead of its test: "menu_test" comes
  // before "menu_test.lua". Cutting the 4 characters of ".lua" leaves the fixture folder's name.
  std::set<std::string> tests;
  for (const auto& e : entries) {
    std::string name = e.path().filename().string();
    if (is_test_name(name) && e.is_regular_file(ec)) tests.insert(name.substr(0, name.size() - 4));
  }
  for (const auto& e : entries) {
    std::string name = e.path().filename().string();
    // is_directory follows links, so without this test a link to a parent folder would be walked
    // again and again.
    if (e.is_symlink(ec) && e.is_directory(ec)) continue;
    if (e.is_directory(ec)) {
      if (name[0] == '.' || tests.count(name)) continue;  // hidden, or a fixture
      walk(dir / name, out);
    } else if (is_test_name(name) && e.is_regular_file(ec)) {
      out->push_back(describe(dir / name));
    }
  }
}

bool copy_tree(const fs::path& from, const fs::path& to, bool skip_vcs, std::string* error) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& src = it->path();
    std::string name = src.filename().string();
    fs::path dst = to / name;
    fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(st)) {
      // copy_symlink fails when the target exists, as it may when a fixture is copied over the
      // root.
      fs::remove(dst, ec);
      fs::copy_symlink(src, dst, ec);
    } else if (fs::is_directory(st)) {
      if (skip_vcs && (name == ".git" || name == ".hg" || name == ".svn")) continue;
      fs::create_directories(dst, ec);
      // Passing false keeps nested folders of these names; only the top level drops them.
      if (!ec && !copy_tree(src, dst, false, error)) return false;
    } else if (fs::is_regular_file(st)) {
      fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
      *error = "cannot copy " + src.string() + ": " + ec.message();
      return false;
    }
  }
  // A failed open or increment turns the iterator into the end one, so the loop ends and the error
  // is seen only here.
  if (ec) {
    *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool find_test_files(const std::vector<std::string>& paths, std::vector<TestFile>* out, std::string* error) {
  std::set<std::string> seen;
  for (const std::string& p : paths) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    std::vector<TestFile> found;
    if (fs::is_directory(st)) {
      walk(fs::path(p), &found);
    } else if (fs::is_regular_file(st)) {
      found.push_back(describe(fs::path(p)));
    } else {
      *error = "no such file or folder: " + p;
      return false;
    }
    // Keyed by the normalised absolute path: naming both "tests" and "tests/a_test.lua" lists the
    // file once, with the display of the first.
    for (TestFile& t : found)
      if (seen.insert(t.absolute).second) out->push_back(std::move(t));
  }
  return true;
}

bool make_sandbox(const std::string& root, const std::string& fixture, std::string* dir, std::string* error) {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string pattern = (tmp / "zolk-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a sandbox folder in " + tmp.string();
    return false;
  }
  *dir = pattern;
  if ((!root.empty() && !copy_tree(root, *dir, true, error)) ||
      (!fixture.empty() && !copy_tree(fixture, *dir, false, error))) {
    remove_sandbox(*dir);
    return false;
  }
  return true;
}

void remove_sandbox(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace zolk::test_runner
