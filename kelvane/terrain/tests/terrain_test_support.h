#pragma once
// Shared helpers of the terrain tests: DDM bodies, reading what the process logger has
// written, and running a task in the background while the test drives clock and server.

#include "testkit/src/log_capture.h"
#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testkit/http/event_loop_wait.h"
#include "common/logger/logger.h"

inline QByteArray ddmBody(const std::vector<float>& heights) {
  QByteArray out;
  for (float h : heights) {
    const uint32_t bits = std::bit_cast<uint32_t>(h);
    for (int k = 0; k < 4; ++k) out.append(static_cast<char>(bits >> (8 * k)));
  }
  return out;
}

// A 2 x 2 tile whose heights are base, base + 10 (north row), base + 20, base + 30.
inline QByteArray smallTile(float base = 0) { return ddmBody({base, base + 10, base + 20, base + 30}); }


// A task started now and run by the event loop while the test goes on.
template <typename T>
class Background {
 public:
  explicit Background(QCoro::Task<T> task) : _state(std::make_shared<SpunTask<T>>()) {
    auto run = [](QCoro::Task<T> t, std::shared_ptr<SpunTask<T>> s) -> QCoro::Task<> {
      s->value.emplace(co_await std::move(t));
      s->finished = true;
    };
    _runner.emplace(run(std::move(task), _state));
  }
  bool finished() const { return _state->finished; }
  bool waitFinished(int maxMs = 5000) {
    return spinUntil([s = _state] { return s->finished; }, maxMs);
  }
  T& value() { return *_state->value; }

 private:
  std::shared_ptr<SpunTask<T>> _state;
  std::optional<QCoro::Task<>> _runner;
};

inline std::vector<QString> filesIn(const QString& folder) {
  std::vector<QString> out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) out.push_back(name);
  return out;
}
