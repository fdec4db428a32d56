// The host-worker texts over an in-memory channel: any bytes pass whole, and a cut or garbled
// stream gives nothing rather than a wrong text.
#include "tools/instances/worker_protocol.h"

#include <gtest/gtest.h>

namespace vexlo::instances {
namespace {

class MemoryChannel : public ByteChannel {
 public:
  bool write(std::string_view bytes) override {
    data += bytes;
    return true;
  }
  bool read(char* out, std::size_t size) override {
    if (data.size() - position < size) return false;
    data.copy(out, size, position);
    position += size;
    return true;
  }
  std::string data;
  std::size_t position = 0;
};

TEST(WorkerProtocol, CarriesEveryTextWholeWithItsLengthFirst) {
  MemoryChannel channel;
  const std::string nul("a\0b", 3);
  const std::string gbk = "回答正确";  // GBK bytes: tests are compiled with the GBK character set
  ASSERT_TRUE(sendTexts(channel, {"plugmain", "", nul, gbk}));
  EXPECT_EQ(channel.data.substr(0, 12), std::string("\x08\0\0\0plugmain", 12));
  EXPECT_EQ(channel.data.substr(12, 4), std::string("\0\0\0\0", 4));
  for (const std::string& expected : {std::string("plugmain"), std::string(), nul, gbk}) {
    EXPECT_EQ(receiveText(channel), expected);
  }
  EXPECT_EQ(receiveText(channel), std::nullopt) << "the end of the channel";
}

TEST(WorkerProtocol, GivesNothingForACutOrGarbledStream) {
  const std::string cases[] = {
      std::string("\x05\0\0", 3),             // cut inside the length
      std::string("\x05\0\0\0abc", 7),        // cut inside the text
      std::string("\x01\0\0\x10x", 5),        // a length above the longest text
  };
  for (const std::string& bytes : cases) {
    MemoryChannel channel;
    channel.data = bytes;
    EXPECT_EQ(receiveText(channel), std::nullopt) << bytes.size();
  }
}

}  // namespace
}  // namespace vexlo::instances
