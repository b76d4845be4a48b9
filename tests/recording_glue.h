// A fresh framework state with the recording glue of "zolk.recorder"
// installed as ZOLKGLUE and reachable from test chunks as the global REC.
#pragma once
#include <string>
#include <vector>

#include "fixture.h"

namespace zolk::test {

class RecordingGlue : public State {
 protected:
  void SetUp() override;

  // The glue calls since the last call, as "Name(arg, ...)" texts; then
  // forgets them.
  std::vector<std::string> calls();
  // The framework entries the engine-like answers made, likewise.
  std::vector<std::string> entries();
  // Turns on the engine-like answers (deferred: script loads wait for
  // REC:run_pending()).
  void engine(bool deferred = false);

 private:
  std::vector<std::string> take(const char* which);
};

}  // namespace zolk::test
