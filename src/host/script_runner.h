// Runs one content script in a fresh state with the framework started.
#pragma once

namespace zolk::host {

// Answers the process exit code: 0 when the script ran to its end, 1 on a
// start-up or script error (message and traceback on standard error).
int run_script(const char* program, const char* script, int argc, char** argv);

}  // namespace zolk::host
