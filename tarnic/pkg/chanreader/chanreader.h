// A byte stream handed from the port task to the frame parser: the port task
// writes blocks into a bounded buffer, the parser reads exactly the count it
// asks for, giving up when its context ends or the writer closed the buffer.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "tarnic/pkg/ctxmutex/context.h"

namespace tarnic {

// Something bytes can be read from; returns the count and an error, as a
// stream read does (a short count comes with an error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all bytes or returns an error.
  virtual Error Write(const std::uint8_t* buf, std::size_t len) = 0;
};

class BytePipe {
 public:
  explicit BytePipe(std::size_t capacity) : cap_(capacity) {}
  // Waits while the buffer is full; an error when ctx ends.
  Error Put(const Context& ctx, const std::uint8_t* data, std::size_t len);
  void Close();
  // Fills buf completely; fewer bytes with Eof once closed and empty, or
  // with the context's error.
  std::size_t Get(const Context& ctx, std::uint8_t* buf, std::size_t len, Error& err);

 private:
  const std::size_t cap_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::uint8_t> q_;
  bool closed_ = false;
};

// The parser's view of a BytePipe under a context.
class ChanReader : public ByteSource {
 public:
  ChanReader(Context ctx, BytePipe& pipe) : ctx_(std::move(ctx)), pipe_(pipe) {}
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) override {
    return pipe_.Get(ctx_, buf, len, err);
  }
  const Context& context() const { return ctx_; }

 private:
  Context ctx_;
  BytePipe& pipe_;
};

}  // namespace tarnic
