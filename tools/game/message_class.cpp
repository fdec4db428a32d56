// Classifying a group message the way the plugin's dispatcher and judging take it.
#include "tools/game/message_class.h"

#include "exam/handle_message.h"
#include "exam/message_codes.h"
#include "runtime/text_ops.h"
#include "store/fixed_texts.h"

namespace vexlo::game {

MessageClass classifyMessage(std::string_view message,
                             const std::function<std::string()>& groupAnswer) {
  namespace t = vexlo::texts;
  const std::string cleaned = cleanMessage(message);
  if (cleaned == t::drawCommand || cleaned == t::skipCommand) return MessageClass::draw;
  if (cleaned == t::hintCommand) return MessageClass::hint;
  if (cleaned == t::quickCommand || cleaned == t::listCommand || cleaned == t::helpCommand ||
      cleaned == t::commandsCommand) {
    return MessageClass::command;
  }
  const TextArray parts = splitText(cleaned, codes::partDelimiter, std::nullopt);
  if (elementCount(parts) == 2 && elementAt(parts, 1) == t::selectCommand) {
    return MessageClass::selection;
  }
  // Judging compares with the group's answer first: a.b that is the answer is scored.
  if (elementCount(parts) == 2 && compareTexts(cleaned, groupAnswer()) != 0) {
    return MessageClass::lookup;
  }
  return MessageClass::answer;
}

}  // namespace vexlo::game
