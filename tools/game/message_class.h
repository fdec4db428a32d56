// What the plugin will make of a message in a group chat, decided with the plugin's own clean-up
// and split (exam/handle_message.h, runtime/text_ops.h) and its own command words, so the layer
// keeps no second copy of the plugin's rules.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexlo::game {

enum class MessageClass {
  draw,       // 出题 or 跳过: posts a question
  hint,       // 提示: shows the answer
  command,    // 0, 列表, 帮助, 命令: answered the same in every state
  selection,  // 分类.N: selects the category for every group
  lookup,     // a.b that is not the group's answer: shows a bank line
  answer,     // everything else: judged against the group's answer
};

// Classifies a message (GBK, as received: the clean-up is applied here) of a group chat.
// `groupAnswer` gives the group's stored answer as the plugin reads it (the default included); it
// is asked only for a message of two parts around ".", which is a look-up unless it is the answer.
MessageClass classifyMessage(std::string_view message,
                             const std::function<std::string()>& groupAnswer);

// True when the class names something the plugin does whatever the state of the question (every
// class but `answer`).
inline bool isCommand(MessageClass kind) { return kind != MessageClass::answer; }

}  // namespace vexlo::game
