#include "sillek/common/uWorkPool.h"

#include <algorithm>

namespace sillek {

TWorkPool& TWorkPool::Shared() {
  // Never destroyed: a decode may still be under way on another thread
  // while static objects go away at the program's end.
  static TWorkPool* pool = [] {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return new TWorkPool(static_cast<int>(std::min(cores, 8u)) - 1);
  }();
  return *pool;
}

TWorkPool::TWorkPool(int workers) : FWorkers(std::max(0, workers)) {}

TWorkPool::~TWorkPool() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWork.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TWorkPool::Push(TWorkGroup* group, std::function<void()> fn) {
  {
    std::lock_guard lock(FMutex);
    if (!FStarted) {
      for (int i = 0; i < FWorkers; ++i) FThreads.emplace_back(&TWorkPool::WorkerLoop, this);
      FStarted = true;
    }
    FQueue.push_back({group, std::move(fn)});
    ++group->FPending;
  }
  // Outside the lock: the worker it wakes would otherwise wake only to
  // wait for the mutex, a second wake-up for every task.
  FWork.notify_one();
}

void TWorkPool::Run(TTask& task) {
  std::exception_ptr error;
  try {
    task.fn();
  } catch (...) {
    error = std::current_exception();
  }
  task.fn = nullptr;  // the task's captures go before its group hears it is done
  std::lock_guard lock(FMutex);
  if (error && !task.group->FError) task.group->FError = error;
  if (--task.group->FPending == 0) task.group->FDone.notify_all();
}

bool TWorkPool::RunOneOf(TWorkGroup* group) {
  TTask task;
  {
    std::lock_guard lock(FMutex);
    const auto it = std::find_if(FQueue.begin(), FQueue.end(), [group](const TTask& t) { return t.group == group; });
    if (it == FQueue.end()) return false;
    task = std::move(*it);
    FQueue.erase(it);
  }
  Run(task);
  return true;
}

void TWorkPool::WorkerLoop() {
  for (;;) {
    TTask task;
    {
      std::unique_lock lock(FMutex);
      FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FQueue.empty()) return;
      task = std::move(FQueue.front());
      FQueue.pop_front();
    }
    Run(task);
  }
}

TWorkGroup::~TWorkGroup() { WaitQuietly(); }

void TWorkGroup::Run(std::function<void()> task) { FPool.Push(this, std::move(task)); }

void TWorkGroup::WaitQuietly() {
  while (FPool.RunOneOf(this)) {
  }
  std::unique_lock lock(FPool.FMutex);
  FDone.wait(lock, [this] { return FPending == 0; });
}

void TWorkGroup::Wait() {
  WaitQuietly();
  std::exception_ptr error;
  {
    std::lock_guard lock(FPool.FMutex);
    error = FError;
    FError = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void TWorkGroup::ForEach(std::size_t n, const std::function<void(std::size_t)>& fn, TWorkPool& pool) {
  TWorkGroup group(pool);
  for (std::size_t i = 1; i < n; ++i) group.Run([&fn, i] { fn(i); });
  std::exception_ptr first;
  if (n > 0) {
    try {
      fn(0);
    } catch (...) {
      first = std::current_exception();
    }
  }
  group.WaitQuietly();
  if (first) std::rethrow_exception(first);
  group.Wait();
}

}  // namespace sillek
