#pragma once
// Runs a task to its end on a local event loop (the database answers through queued
// events). Works for results that have no default value.

#include <optional>
#include <utility>

#include <QEventLoop>

#include "common/async/completer.h"

template <typename T>
T runTask(Task<T> task) {
  std::optional<T> out;
  QEventLoop loop;
  auto wrap = [](Task<T> t, std::optional<T>* o, QEventLoop* l) -> Task<> {
    o->emplace(co_await std::move(t));
    l->quit();
  };
  auto w = wrap(std::move(task), &out, &loop);
  if (!out) loop.exec();
  return std::move(*out);
}

inline void runTask(Task<> task) {
  bool done = false;
  QEventLoop loop;
  auto wrap = [](Task<> t, bool* d, QEventLoop* l) -> Task<> {
    co_await std::move(t);
    *d = true;
    l->quit();
  };
  auto w = wrap(std::move(task), &done, &loop);
  if (!done) loop.exec();
}
