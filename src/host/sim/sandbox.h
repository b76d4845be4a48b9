// Files confined to one folder, the sandbox root. Content names files by
// paths relative to the root, with "/" or "\" between the parts; absolute
// paths, drive letters and ".." parts are refused before anything is opened,
// and opening resolves beneath the root (openat2 with RESOLVE_BENEATH, or a
// walk that follows no symbolic link where the kernel lacks it), so no link
// inside the root leads out of it.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolk::sim {

enum class FileResult { Ok, Refused, Failed };

class Sandbox {
 public:
  Sandbox() = default;
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox();

  // Opens the root folder; false with a reason when it is no folder.
  bool open(const std::string& root, std::string* error);
  bool is_open() const { return root_fd_ >= 0; }
  bool uses_openat2() const { return use_openat2_; }
  // The root's host path: never shown to content, log or trace.
  const std::string& host_root() const { return host_root_; }

  // The root-relative form of a content path ("a/b.txt"; "" for the root),
  // or false with the reason it is refused.
  static bool normalize(std::string_view path, std::string* rel, std::string* why);

  // openat beneath the root; -1 with errno set. Escapes fail with EXDEV or
  // ELOOP (see escaped()).
  int open_beneath(const std::string& rel, int flags, mode_t mode = 0644) const;
  static bool escaped(int err) { return err == EXDEV || err == ELOOP; }

  // Creates every missing folder of rel (itself included) beneath the root.
  FileResult make_folders(const std::string& rel) const;

  FileResult read(const std::string& rel, std::string* out, std::size_t limit) const;
  FileResult write(const std::string& rel, std::string_view data, bool append) const;
  FileResult copy(const std::string& from, const std::string& to, bool fail_if_exists) const;
  FileResult remove_file(const std::string& rel) const;
  FileResult remove_folder(const std::string& rel) const;  // recursive; never the root
  FileResult size(const std::string& rel, std::int64_t* out) const;
  // Entry names of a folder, or of the entries of its parent matching the
  // last part's * and ? wildcards; sorted bytewise.
  FileResult list(const std::string& rel, std::vector<std::string>* out) const;
  bool is_file(const std::string& rel) const;

  // The host path of rel after checking that it resolves beneath the root
  // (for SQLite, which opens by name).
  FileResult host_path(const std::string& rel, std::string* out) const;

 private:
  int open_parent(const std::string& rel, std::string* leaf) const;

  int root_fd_ = -1;
  bool use_openat2_ = true;
  std::string host_root_;
};

}  // namespace zolk::sim
