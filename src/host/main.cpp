// zolk: the host program. `zolk run FILE [ARG ...]` starts the framework in a
// fresh state and runs FILE as a content script. No glue table is installed,
// so the framework runs in test mode.
#include <cstdio>
#include <cstring>

#include "core/constants.h"
#include "host/script_runner.h"

namespace {

const char kUsage[] =
    "usage: zolk run FILE [ARG ...]   run a content script\n"
    "       zolk --help               show this text\n"
    "       zolk --version            show the framework version\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "zolk: %s\n%s", what, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!std::strcmp(cmd, "--version")) {
    std::printf("zolk %d\n", zolk::kVersion);
    return 0;
  }
  if (std::strcmp(cmd, "run") != 0) return usage_error("unknown command");
  int i = 2;
  if (i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0) return usage_error("unknown option");
  if (i < argc && !std::strcmp(argv[i], "--")) ++i;
  if (i >= argc) return usage_error("no script given");
  const char* script = argv[i];
  std::FILE* f = std::fopen(script, "r");
  if (!f) {
    std::fprintf(stderr, "zolk: cannot open %s\n", script);
    return 2;
  }
  std::fclose(f);
  return zolk::host::run_script(argv[0], script, argc - i - 1, argv + i + 1);
}
