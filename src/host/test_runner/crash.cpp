/*
 * Reports a fatal signal on standard error and then hands it on. install_crash_report saves the
 * earlier actions in g_previous, from which on_signal restores the matching one; it must run once,
 * as a second call would save on_signal itself. The label functions share g_label and g_has_label
 * with the handler.
 */
#include "host/test_runner/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zolk::test_runner {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction g_previous[kCount];
char g_label[1024];
volatile sig_atomic_t g_has_label = 0;

void write_all(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void on_signal(int sig, siginfo_t* info, void*) {
  char number[16];
  int len = 0;
  // Digits come out lowest first, so 15 is stored as 5, 1 and written backwards; printf is not
  // async-signal-safe.
  for (int v = sig; v > 0 && len < 15; v /= 10) number[len++] = static_cast<char>('0' + v % 10);
  const char head[] = "\nzolk test: the runner died of signal ";
  write_all(head, sizeof head - 1);
  while (len > 0) write_all(&number[--len], 1);
  if (g_has_label) {
    const char in[] = " while running ";
    write_all(in, sizeof in - 1);
    write_all(g_label, std::strlen(g_label));
  }
  write_all("\n", 1);
  int k = 0;
  while (k < kCount && kSignals[k] != sig) ++k;
  if (k < kCount) sigaction(sig, &g_previous[k], nullptr);
  // A signal sent by a process is raised again; a fault happens again when
  // the instruction reruns, now under the previous handler.
  if (!info || info->si_code <= 0) raise(sig);
}

}  // namespace

void install_crash_report() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_signal;
  // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
  // the process.
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int k = 0; k < kCount; ++k) sigaction(kSignals[k], &sa, &g_previous[k]);
}

void set_crash_label(const char* file, const char* test) {
  // The flag is down while g_label is rewritten, so that on_signal skips a half-built label.
  g_has_label = 0;
  if (test)
    std::snprintf(g_label, sizeof g_label, "%s: %s", file, test);
  else
    std::snprintf(g_label, sizeof g_label, "%s (its top level)", file);
  g_has_label = 1;
}

void clear_crash_label() { g_has_label = 0; }

}  // namespace zolk::test_runner
