// Finding test files and making their sandboxes.
//
// A test file is a `*_test.lua` file below a folder named on the command line
// (or a file named there, whatever its name). Folders are walked in bytewise
// name order; hidden folders, symbolic links to folders and fixture folders
// are not entered. The fixture folder of `dir/name_test.lua` is
// `dir/name_test/`: its contents are copied into the file's sandbox.
#pragma once
#include <string>
#include <vector>

namespace zolk::test_runner {

struct TestFile {
  std::string display;   // as found from the path given ("tests/ui/menu_test.lua")
  std::string absolute;  // for reading it after the working folder changes
  std::string folder;    // its folder, absolute
  std::string fixture;   // its fixture folder, absolute, or "" when it has none
};

// Appends the test files of each path. False with a message when a path does
// not exist.
bool find_test_files(const std::vector<std::string>& paths, std::vector<TestFile>* out, std::string* error);

// Makes a fresh temporary folder holding a copy of `root` (when not empty;
// version-control folders left out) with the fixture copied over it. False
// with a message on failure (the folder is removed again).
bool make_sandbox(const std::string& root, const std::string& fixture, std::string* dir, std::string* error);

// Removes a sandbox made by make_sandbox, following no symbolic link.
void remove_sandbox(const std::string& dir);

// The absolute, lexically normal form of a path.
std::string absolute_path(const std::string& path);
bool is_folder(const std::string& path);

}  // namespace zolk::test_runner
