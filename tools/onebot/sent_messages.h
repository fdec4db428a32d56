// The message ids of the robot's own recent sends, per chat, so that a member's reply quoting one
// of them is known as an answer to the robot. Bounded: the newest `perChat` ids of each chat and at
// most `chats` chats (the one sent to longest ago is forgotten first). Safe to use from several
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vexlo::onebot {

// The key of one chat of one robot: the robot's connection name, and the group or the private
// partner.
std::string chatKey(std::string_view robot, bool group, std::string_view id);

class SentMessages {
 public:
  static constexpr std::size_t perChat = 32, chats = 4096;

  void remember(const std::string& chat, std::string messageId);
  bool contains(const std::string& chat, std::string_view messageId) const;

 private:
  struct Chat {
    std::deque<std::string> ids;  // oldest first
    std::uint64_t lastUse = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Chat, std::less<>> chats_;
  std::uint64_t uses_ = 0;
};

}  // namespace vexlo::onebot
