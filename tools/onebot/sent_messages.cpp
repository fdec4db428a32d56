// Remembering the robot's own sends.
#include "tools/onebot/sent_messages.h"

#include <algorithm>

namespace vexlo::onebot {

// The same id under "|group|" and "|private|" makes two different chats.
std::string chatKey(std::string_view robot, bool group, std::string_view id) {
  return std::string(robot) + (group ? "|group|" : "|private|") + std::string(id);
}

void SentMessages::remember(const std::string& chat, std::string messageId) {
  std::lock_guard lock(mutex_);
  Chat& entry = chats_[chat];
  // A rising counter stamps each send, so lastUse orders chats by their latest send.
  entry.lastUse = ++uses_;
  entry.ids.push_back(std::move(messageId));
  // Only the newest perChat ids stay; the 33rd id drops the oldest.
  if (entry.ids.size() > perChat) entry.ids.pop_front();
  // Each call adds at most one chat, so one erase restores the limit. The chat just stamped holds
  // the highest lastUse, so it is never the one erased.
  if (chats_.size() > chats) {
    const auto oldest = std::min_element(chats_.begin(), chats_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    chats_.erase(oldest);
  }
}

// A linear search of at most perChat ids in the one chat.
bool SentMessages::contains(const std::string& chat, std::string_view messageId) const {
  std::lock_guard lock(mutex_);
  const auto found = chats_.find(chat);
  return found != chats_.end() &&
         std::find(found->second.ids.begin(), found->second.ids.end(), messageId) !=
             found->second.ids.end();
}

}  // namespace vexlo::onebot
