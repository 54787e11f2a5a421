// A few worker threads for the card reader's parallel steps: decoding the
// pages of a batch side by side, or writing the runs of several channels'
// buffers at once. Work is handed over in groups; a group's Wait returns
// when each of its tasks has run, and the caller helps run queued tasks
// meanwhile, so a group makes progress even when every worker is busy.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sillek {

class TWorkGroup;

class TWorkPool {
 public:
  // The program's pool: one worker fewer than the machine has cores (at
  // most 7), so the caller's own thread makes up the last one. Its threads
  // start on first use and live until the program ends.
  static TWorkPool& Shared();
  explicit TWorkPool(int workers);
  // Lets the workers finish the queued tasks, then joins them.
  ~TWorkPool();
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  // Threads that run a group's tasks: the workers and the waiting caller.
  int Threads() const { return FWorkers + 1; }

 private:
  friend class TWorkGroup;
  struct TTask {
    TWorkGroup* group;
    std::function<void()> fn;
  };
  void Push(TWorkGroup* group, std::function<void()> fn);
  // Runs one queued task of `group` in the calling thread; false when none
  // is queued.
  bool RunOneOf(TWorkGroup* group);
  void Run(TTask& task);
  void WorkerLoop();

  const int FWorkers;
  bool FStarted = false;
  bool FStop = false;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FWork;
  std::deque<TTask> FQueue;
};

// Tasks handed to a pool together. Not thread-safe itself: one thread
// adds the tasks and waits. A task must not wait for another group.
class TWorkGroup {
 public:
  explicit TWorkGroup(TWorkPool& pool = TWorkPool::Shared()) : FPool(pool) {}
  // Waits for the tasks still running; their errors are dropped.
  ~TWorkGroup();
  TWorkGroup(const TWorkGroup&) = delete;
  TWorkGroup& operator=(const TWorkGroup&) = delete;

  void Run(std::function<void()> task);
  // Returns once every task has run; then throws the first error a task
  // threw, if any (the others have run to their end all the same).
  void Wait();
  // Runs fn(0) .. fn(n - 1) on the pool and waits for them.
  static void ForEach(std::size_t n, const std::function<void(std::size_t)>& fn,
                      TWorkPool& pool = TWorkPool::Shared());

 private:
  friend class TWorkPool;
  void WaitQuietly();

  TWorkPool& FPool;
  std::size_t FPending = 0;  // under the pool's mutex
  std::exception_ptr FError;  // the first, under the pool's mutex
  std::condition_variable FDone;
};

}  // namespace sillek
