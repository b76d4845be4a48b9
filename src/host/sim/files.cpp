// The file family: every path the glue receives is resolved beneath the
// sandbox root; a refused path fails the call (traced "sandbox"). Returned
// paths are root-relative. MD5Encode digests through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

// The root-relative form of argument i, or false after failing the call.
bool path_arg(Call& c, int i, std::string* rel) {
  // Only a real text is taken as a path; a number isn't converted, unlike the contents in
  // write_text_file.
  const std::string* p = c.text(i);
  if (!p) {
    c.fail(Status::Error, "the path is no text");
    return false;
  }
  std::string why;
  // On false the call already holds its failure result, so callers must return without giving
  // anything more.
  if (!Sandbox::normalize(*p, rel, &why)) {
    c.fail(Status::Sandbox, "the path " + why);
    c.engine.sim_log(std::string(c.fn.name) + " refused the path \"" + *p + "\": it " + why);
    return false;
  }
  return true;
}

// Fails the call for a failed file operation; answers whether it succeeded.
bool check(Call& c, FileResult r, const std::string& rel) {
  // Anything but Ok has already failed the call, so handlers simply return on false. Refused is
  // kept apart from other failures so that it is counted and traced as a sandbox refusal, even
  // though the path had passed normalize.
  if (r == FileResult::Ok) return true;
  if (r == FileResult::Refused) {
    c.fail(Status::Sandbox, "the path leaves the sandbox");
    c.engine.sim_log(std::string(c.fn.name) + " refused the path \"" + rel + "\": it leaves the sandbox");
  } else {
    c.fail(Status::Error, "the file operation failed");
  }
  return false;
}

// Gives the whole contents as one text result; max_file_bytes is handed to the read as its size
// limit.
void read_text_file(Engine& e, Call& c) {
  std::string rel, data;
  if (!path_arg(c, 1, &rel)) return;
  if (!check(c, e.sandbox().read(rel, &data, static_cast<std::size_t>(e.options().max_file_bytes)), rel)) return;
  c.give_text(std::move(data));
}

void write_text_file(Engine& e, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  // Numbers are accepted and written in their Lua text form; nil and other kinds fail the call
  // before the file is touched.
  std::optional<std::string> data = text_form(c.arg(2));
  if (!data) return c.fail(Status::Error, "the text is no text");
  if (!check(c, e.sandbox().write(rel, *data, c.truthy(3)), rel)) return;
  c.give_bool(true);
}

void copy_file(Engine& e, Call& c) {
  std::string from, to;
  // Both paths are resolved before anything is copied, so a bad destination leaves the files as
  // they were.
  if (!path_arg(c, 1, &from) || !path_arg(c, 2, &to)) return;
  if (!check(c, e.sandbox().copy(from, to, c.truthy(3)), from + " -> " + to)) return;
  c.give_bool(true);
}

void delete_file(Engine& e, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  if (!check(c, e.sandbox().remove_file(rel), rel)) return;
  c.give_bool(true);
}

void remove_folder(Engine& e, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  // An empty relative path stands for the sandbox root, so it must be stopped before the sandbox
  // is asked to remove it.
  if (rel.empty()) {
    c.fail(Status::Sandbox, "the root itself is never removed");
    return;
  }
  if (!check(c, e.sandbox().remove_folder(rel), rel)) return;
  c.give_bool(true);
}

// Serves two names in the table below; a failed call answers -1 there, which can't be mistaken for
// the 0 of an empty file.
void file_size(Engine& e, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  std::int64_t n = 0;
  if (!check(c, e.sandbox().size(rel, &n), rel)) return;
  c.give_int(n);
}

void get_files(Engine& e, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  std::vector<std::string> names;
  if (!check(c, e.sandbox().list(rel, &names), rel)) return;
  // Each name becomes a result of its own, not an entry in a table, so an empty folder gives no
  // results at all.
  for (std::string& n : names) c.give_text(std::move(n));
}

// Only normalizes the path and hands it back; whether the file exists isn't looked at.
void local_path(Engine&, Call& c) {
  std::string rel;
  if (!path_arg(c, 1, &rel)) return;
  c.give_text(rel);
}

// "<folder>/<sub>" with sub checked like any path; the folder is made on demand.
void folder_path(Engine& e, Call& c, const std::string& folder, int sub_arg, bool make) {
  std::string sub, why;
  const Value& s = c.arg(sub_arg);
  // The sub-path may be left out, but a value of another kind is an error and not treated as
  // absent.
  if (!s.is_nil() && !s.is_text()) return c.fail(Status::Error, "the sub-path is no text");
  if (s.is_text() && !Sandbox::normalize(s.text, &sub, &why)) {
    c.engine.sim_log(std::string(c.fn.name) + " refused the path \"" + s.text + "\": it " + why);
    return c.fail(Status::Sandbox, "the path " + why);
  }
  // With folder "userdata", a sub-path "a/b" gives "userdata/a/b", and no sub-path gives
  // "userdata/" with the slash at the end, ready for a file name to be appended.
  std::string rel = sub.empty() ? folder : folder + "/" + sub;
  // Creates only the folder itself; folders named in the sub-path are not made.
  if (make && !check(c, e.sandbox().make_folders(folder), folder)) return;
  c.give_text(rel + (sub.empty() ? "/" : ""));
}

void user_data_path(Engine& e, Call& c) { folder_path(e, c, "userdata", 1, false); }

void specific_folder(Engine& e, Call& c) {
  std::optional<std::string> type = text_form(c.arg(1));
  if (!type) return c.fail(Status::Error, "FOLDER_Type is missing");
  std::string rel, why;
  // The type must be a single path component, so that it names one folder directly under
  // "folders": "logs" gives "folders/logs/", while "a/b" is refused.
  if (!Sandbox::normalize(*type, &rel, &why) || rel.empty() || rel.find('/') != std::string::npos)
    return c.fail(Status::Error, "FOLDER_Type is no folder name");
  folder_path(e, c, "folders/" + rel, 2, true);
}

void md5_encode(Engine&, Call& c) {
  std::optional<std::string> s = text_form(c.arg(1));
  if (!s) return c.fail(Status::Error, "the text is no text");
  double kind = 0;
  // A second argument equal to 1 selects SHA-1; when it is absent, no number or another number,
  // the digest is MD5.
  bool sha1 = c.number(2, &kind) && kind == 1;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(s->data(), s->size(), digest, &len, sha1 ? EVP_sha1() : EVP_md5(), nullptr))
    return c.fail(Status::Error, "the digest failed");
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    // High half of the byte first: 0xa7 gives "a", then "7". MD5's 16 bytes thus become 32 digits,
    // SHA-1's 20 become 40.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  c.give_text(std::move(hex));
}

// The optional columns are the kind of object whose base ID must lead the arguments, and what
// Call::fail returns. Target::None leaves argument 1 free to be a path.
const GlueFunction kFunctions[] = {
    {"ReadTextFile", read_text_file},
    {"WriteTextFile", write_text_file, Target::None, Failure::False},
    {"CopyFile", copy_file, Target::None, Failure::False},
    {"DeleteFile", delete_file, Target::None, Failure::False},
    {"RemoveFolder", remove_folder, Target::None, Failure::False},
    {"GetFileSize", file_size, Target::None, Failure::MinusOne},
    {"GetDownloadingSize", file_size, Target::None, Failure::MinusOne},
    {"GetFiles", get_files},
    {"GetLocalPath", local_path},
    {"GetUserDataPath", user_data_path},
    {"GetSpecificFolder", specific_folder},
    {"MD5Encode", md5_encode},
};

}  // namespace

// The span refers to a static array, so all_glue may keep pointers to its entries.
std::span<const GlueFunction> file_glue() { return kFunctions; }

}  // namespace zolk::sim
