// A two-way stream of bytes between a host and one of its workers: the host's end is a child process
// (child_process.h), the worker's end its standard input and output.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexlo::instances {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Sends all of `bytes`, waiting as long as it takes. Returns false when the other end is gone or
  // the channel broke.
  virtual bool write(std::string_view bytes) = 0;

  // Receives exactly `size` bytes into `data`, waiting as long as it takes. Returns false at the end
  // of the stream (the other end closed it, or its process ended) or when the channel broke.
  virtual bool read(char* data, std::size_t size) = 0;
};

}  // namespace vexlo::instances
