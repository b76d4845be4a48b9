/*
 * Gives file access below one root folder, working from an open descriptor of that root instead of
 * from host paths. normalize turns a caller's path into a clean relative one, and the other
 * operations expect that form. They reach files through open_beneath, which uses openat2 where the
 * probe in open succeeded and walk_open otherwise. Removing and creating folders goes through
 * open_parent, then acts on the last name within that parent. Errors from opening pass through
 * failed, which separates Refused from Failed.
 */
#include "host/sim/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zolk::sim {
namespace {

// Closes a descriptor when the scope ends.
struct Fd {
  // A negative value is ignored by the destructor, so a failed open can be wrapped directly and
  // errno read right after. Copying is barred because two owners would close the same number
  // twice.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

long raw_openat2(int dirfd, const char* path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a mode when nothing is created. O_TMPFILE shares bits with O_DIRECTORY, so the
  // whole mask is compared.
  how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
  // The kernel itself refuses absolute paths, ".." and links that lead out of dirfd; links that
  // stay below it still work.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
}

// The walk used where the kernel has no openat2: one part at a time, never
// following a symbolic link.
int walk_open(int root, const std::string& rel, int flags, mode_t mode) {
  if (rel.empty()) return ::openat(root, ".", flags | O_CLOEXEC, mode);
  // A duplicate, so each step can close dir without ever closing the sandbox's root.
  int dir = ::dup(root);
  if (dir < 0) return -1;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = rel.find('/', start);
    std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      int fd = ::openat(dir, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      // Saved because close may overwrite the errno that the caller goes on to judge.
      int err = errno;
      ::close(dir);
      errno = err;
      return fd;
    }
    // O_DIRECTORY with O_NOFOLLOW makes a link in the middle of the path fail instead of being
    // followed.
    int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    ::close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
    start = slash + 1;
  }
}

// Takes the errno of a failed open; Sandbox::escaped decides which codes count as an attempt to
// leave the root.
FileResult failed(int err) { return Sandbox::escaped(err) ? FileResult::Refused : FileResult::Failed; }

// '*' stands for any run of characters, also an empty one, and '?' for exactly one. Upper and
// lower case differ.
bool wildcard(const char* p, const char* s) {
  for (; *p; ++p, ++s) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      // Tries the rest of the pattern at each later position: "*.txt" on "a.txt" fails at "a" and
      // matches at ".txt". The empty tail needs no try, as the pattern still wants a character
      // here.
      for (; *s; ++s)
        if (wildcard(p + 1, s)) return true;
      return false;
    }
    if (!*s || (*p != '?' && *p != *s)) return false;
  }
  return *s == '\0';
}

// The entries of an open folder, wanted ones only (nullptr: all).
bool read_folder(int fd, const char* pattern, std::vector<std::string>* out) {
  // closedir closes the descriptor given to fdopendir, so it gets a copy and the caller keeps its
  // own.
  int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (pattern && !wildcard(pattern, e->d_name)) continue;
    out->emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir's order depends on the file system; sorting makes listings repeat exactly.
  std::sort(out->begin(), out->end());
  return true;
}

// Removes everything inside the open folder fd, following no link.
bool empty_folder(int fd) {
  // The names are gathered before anything is deleted, so removals cannot disturb the reading. The
  // first failure stops the work, and what was removed by then stays removed.
  std::vector<std::string> names;
  if (!read_folder(fd, nullptr, &names)) return false;
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // The status is that of the entry itself, so a link to a folder is not a folder here and only
    // the link is unlinked.
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW again, because the name could have become a link since the status was taken.
      Fd sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd < 0 || !empty_folder(sub.fd)) return false;
      // A folder can be removed only once empty, hence the recursion first.
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) return false;
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

Sandbox::~Sandbox() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

bool Sandbox::open(const std::string& root, std::string* error) {
  char resolved[PATH_MAX];
  if (!::realpath(root.c_str(), resolved)) {
    *error = "cannot open the root folder " + root;
    return false;
  }
  int fd = ::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "the root " + root + " is not a folder";
    return false;
  }
  // The old root is let go only after the new one has opened, so a failed call leaves the sandbox
  // as it was.
  if (root_fd_ >= 0) ::close(root_fd_);
  root_fd_ = fd;
  host_root_ = resolved;
  // Kernels before 5.6 lack openat2, and some container filters refuse it.
  long probe = raw_openat2(root_fd_, ".", O_PATH, 0);
  // Whatever the reason for a failed probe, walk_open is used from then on.
  use_openat2_ = probe >= 0;
  if (probe >= 0) ::close(static_cast<int>(probe));
  return true;
}

// Joins the parts with single '/' and drops empty and "." ones: "a//./b\c" becomes "a/b/c". An
// empty result means the root itself. On false, rel may hold the parts read so far.
bool Sandbox::normalize(std::string_view path, std::string* rel, std::string* why) {
  rel->clear();
  if (path.find('\0') != std::string_view::npos) {
    *why = "holds a zero byte";
    return false;
  }
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    *why = "is absolute";
    return false;
  }
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    *why = "names a drive";
    return false;
  }
  std::size_t start = 0;
  // "<=" lets an empty last part through as well; the loop ends when start passes the size.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Refused even where it would stay inside, as in "a/..", since resolving it by text can be
    // wrong once links are involved.
    if (part == "..") {
      *why = "leaves the sandbox";
      return false;
    }
    if (!part.empty() && part != ".") {
      if (!rel->empty()) *rel += '/';
      rel->append(part);
    }
    start = end + 1;
  }
  return true;
}

int Sandbox::open_beneath(const std::string& rel, int flags, mode_t mode) const {
  if (root_fd_ < 0) {
    // Gives callers a meaningful errno to pass to failed when no root is open.
    errno = EBADF;
    return -1;
  }
  if (use_openat2_) return static_cast<int>(raw_openat2(root_fd_, rel.empty() ? "." : rel.c_str(), flags, mode));
  return walk_open(root_fd_, rel, flags, mode);
}

// "a/b/c" opens a/b and leaves "c"; a plain "c" opens the root. The caller owns the descriptor and
// must test it before using the leaf.
int Sandbox::open_parent(const std::string& rel, std::string* leaf) const {
  std::size_t slash = rel.rfind('/');
  *leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return open_beneath(slash == std::string::npos ? std::string() : rel.substr(0, slash),
                      O_PATH | O_DIRECTORY);
}

// Works from the top down: for "a/b" it makes "a", then "a/b". Folders made before a failure stay.
FileResult Sandbox::make_folders(const std::string& rel) const {
  std::size_t pos = 0;
  while (pos <= rel.size() && !rel.empty()) {
    std::size_t slash = rel.find('/', pos);
    std::string upto = rel.substr(0, slash);
    std::string leaf;
    Fd parent(open_parent(upto, &leaf));
    if (parent.fd < 0) return failed(errno);
    // An existing entry is fine at this point, though it may be a file or a link.
    if (::mkdirat(parent.fd, leaf.c_str(), 0755) != 0 && errno != EEXIST) return FileResult::Failed;
    // Opening it as a folder settles that: a file fails here, and so does a link the lookup will
    // not follow.
    Fd check(open_beneath(upto, O_PATH | O_DIRECTORY));
    if (check.fd < 0) return failed(errno);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return FileResult::Ok;
}

FileResult Sandbox::read(const std::string& rel, std::string* out, std::size_t limit) const {
  Fd fd(open_beneath(rel, O_RDONLY));
  if (fd.fd < 0) return failed(errno);
  struct stat st{};
  // Asked of the open descriptor, so the check and the reading concern the same file. Folders and
  // devices are turned away.
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileResult::Failed;
  if (static_cast<std::uint64_t>(st.st_size) > limit) return FileResult::Failed;
  out->clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileResult::Failed;
    }
    if (n == 0) break;
    // Counted again while reading, since the file may have grown after its size was taken. On
    // failure out may hold a part of it.
    if (out->size() + static_cast<std::size_t>(n) > limit) return FileResult::Failed;
    out->append(buf, static_cast<std::size_t>(n));
  }
  return FileResult::Ok;
}

// Creates missing parent folders first. Empty data still creates the file, and empties an existing
// one unless append is set.
FileResult Sandbox::write(const std::string& rel, std::string_view data, bool append) const {
  if (rel.empty()) return FileResult::Failed;
  std::size_t slash = rel.rfind('/');
  if (slash != std::string::npos) {
    FileResult made = make_folders(rel.substr(0, slash));
    if (made != FileResult::Ok) return made;
  }
  Fd fd(open_beneath(rel, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644));
  if (fd.fd < 0) return failed(errno);
  struct stat st{};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileResult::Failed;
  std::size_t done = 0;
  // write may take fewer bytes than offered, so it goes on from done until all are out.
  while (done < data.size()) {
    ssize_t n = ::write(fd.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileResult::Failed;
    }
    done += static_cast<std::size_t>(n);
  }
  return FileResult::Ok;
}

FileResult Sandbox::copy(const std::string& from, const std::string& to, bool fail_if_exists) const {
  if (to.empty()) return FileResult::Failed;
  // The source is opened and checked before any folder is made, so a missing source leaves no new
  // folders at the target.
  Fd in(open_beneath(from, O_RDONLY));
  if (in.fd < 0) return failed(errno);
  struct stat st{};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileResult::Failed;
  std::size_t slash = to.rfind('/');
  if (slash != std::string::npos) {
    FileResult made = make_folders(to.substr(0, slash));
    if (made != FileResult::Ok) return made;
  }
  // O_EXCL lets the kernel test and create in one step, with no gap in which another file could
  // appear.
  Fd out(open_beneath(to, O_WRONLY | O_CREAT | (fail_if_exists ? O_EXCL : O_TRUNC), 0644));
  if (out.fd < 0) return failed(errno);
  char buf[65536];
  while (true) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileResult::Failed;
    }
    if (n == 0) break;
    ssize_t done = 0;
    // Each block must be written out in full before buf is filled again.
    while (done < n) {
      ssize_t w = ::write(out.fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return FileResult::Failed;
      }
      done += w;
    }
  }
  return FileResult::Ok;
}

FileResult Sandbox::remove_file(const std::string& rel) const {
  if (rel.empty()) return FileResult::Failed;
  std::string leaf;
  Fd parent(open_parent(rel, &leaf));
  if (parent.fd < 0) return failed(errno);
  struct stat st{};
  // A link is judged as itself, so it is removed and its target stays; a folder fails here.
  if (::fstatat(parent.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
    return FileResult::Failed;
  return ::unlinkat(parent.fd, leaf.c_str(), 0) == 0 ? FileResult::Ok : FileResult::Failed;
}

FileResult Sandbox::remove_folder(const std::string& rel) const {
  // The root itself is never removed.
  if (rel.empty()) return FileResult::Refused;
  std::string leaf;
  Fd parent(open_parent(rel, &leaf));
  if (parent.fd < 0) return failed(errno);
  // A link to a folder fails to open here, so its target is not emptied.
  Fd dir(::openat(parent.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return FileResult::Failed;
  if (!empty_folder(dir.fd)) return FileResult::Failed;
  return ::unlinkat(parent.fd, leaf.c_str(), AT_REMOVEDIR) == 0 ? FileResult::Ok : FileResult::Failed;
}

FileResult Sandbox::size(const std::string& rel, std::int64_t* out) const {
  // O_PATH is enough for fstat and asks for no read permission on the file.
  Fd fd(open_beneath(rel, O_PATH));
  if (fd.fd < 0) return failed(errno);
  struct stat st{};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileResult::Failed;
  *out = static_cast<std::int64_t>(st.st_size);
  return FileResult::Ok;
}

// False for folders and for every failure, not only for a missing file.
bool Sandbox::is_file(const std::string& rel) const {
  std::int64_t n = 0;
  return size(rel, &n) == FileResult::Ok;
}

FileResult Sandbox::list(const std::string& rel, std::vector<std::string>* out) const {
  out->clear();
  std::size_t slash = rel.rfind('/');
  std::string last = slash == std::string::npos ? rel : rel.substr(slash + 1);
  bool pattern = last.find_first_of("*?") != std::string::npos;
  std::string folder = pattern ? (slash == std::string::npos ? std::string() : rel.substr(0, slash)) : rel;
  // Opened for reading, because an O_PATH descriptor cannot be listed.
  Fd fd(open_beneath(folder, O_RDONLY | O_DIRECTORY));
  if (fd.fd < 0) return failed(errno);
  return read_folder(fd.fd, pattern ? last.c_str() : nullptr, out) ? FileResult::Ok : FileResult::Failed;
}

FileResult Sandbox::host_path(const std::string& rel, std::string* out) const {
  if (rel.empty()) return FileResult::Failed;
  std::string leaf;
  Fd parent(open_parent(rel, &leaf));
  if (parent.fd < 0) return failed(errno);
  struct stat st{};
  // A leaf that does not exist yet still gets a path, as fstatat then just fails; its parent
  // folder must exist.
  if (::fstatat(parent.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    Fd target(open_beneath(rel, O_PATH));  // a link must stay inside
    if (target.fd < 0) return failed(errno);
  }
  *out = host_root_ + "/" + rel;
  return FileResult::Ok;
}

}  // namespace zolk::sim
