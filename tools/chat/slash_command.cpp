// Parsing of the terminal host's own commands.
#include "tools/chat/slash_command.h"

#include <vector>

namespace vexlo::chat {
namespace {

// Only space and tab count as blanks. A CR or any other whitespace stays part of a word.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first blank-separated word of `text`; `text` keeps the rest, trimmed.
std::string_view takeWord(std::string_view& text) {
  // Trims first so that leading blanks never give an empty word. For "  222   Bob  Smith " the
  // word is "222" and `text` keeps "Bob  Smith", with its inner blanks intact.
  text = trimBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text = trimBlanks(text.substr(end));
  return word;
}

// An invalid line carries the reason in `text` and always an empty name.
TypedLine invalid(std::string reason) {
  return TypedLine{TypedLine::Kind::invalid, std::move(reason), {}};
}

TypedLine usage(std::string_view form) {
  return invalid("usage: " + std::string(form) + " (type /help for the commands)");
}

}  // namespace

TypedLine parseTypedLine(std::string_view line) {
  using Kind = TypedLine::Kind;
  // Only a "/" as the very first byte makes a command, so " /sender 1" goes to the plugin
  // unchanged, leading blank included.
  if (!line.starts_with('/')) return TypedLine{Kind::message, std::string(line), {}};
  // "//" escapes a slash: one is dropped, and "//kind" is sent as the message "/kind".
  if (line.starts_with("//")) return TypedLine{Kind::message, std::string(line.substr(1)), {}};

  std::string_view rest = line.substr(1);
  // For the line "/" the command is empty; it matches no branch and ends as "unknown command /".
  const std::string_view command = takeWord(rest);

  if (command == "sender") {
    const std::string_view id = takeWord(rest);
    if (id.empty()) return usage("/sender ID [NAME]");
    // Whatever follows the id, already trimmed, is the display name, and it may be empty. Unlike
    // the other commands, extra words are therefore never an error here.
    return TypedLine{Kind::switchSender, std::string(id), std::string(rest)};
  }
  if (command == "group") {
    const std::string_view id = takeWord(rest);
    if (id.empty() || !rest.empty()) return usage("/group ID");
    return TypedLine{Kind::switchGroup, std::string(id), {}};
  }
  if (command == "kind") {
    const std::string_view kind = takeWord(rest);
    if (kind.empty() || !rest.empty()) return usage("/kind group|private|other|CODE");
    std::string code(kind);
    // Only the three names are mapped to codes. Any other single word passes through unchecked as
    // the code, digits or not.
    if (kind == "group") code = "2";
    else if (kind == "private") code = "3";
    else if (kind == "other") code = "1";
    return TypedLine{Kind::switchKind, std::move(code), {}};
  }
  if (command == "wait") {
    const std::string_view seconds = takeWord(rest);
    // The value must be 1 to 6 decimal digits, so "-1" and "1234567" are refused and the value
    // stays below one million seconds.
    if (seconds.empty() || !rest.empty() || seconds.size() > 6 ||
        seconds.find_first_not_of("0123456789") != std::string_view::npos) {
      return usage("/wait SECONDS");
    }
    return TypedLine{Kind::wait, std::string(seconds), {}};
  }
  if (command == "role") {
    const std::string_view role = takeWord(rest);
    // Roles are matched case-sensitively, so "Admin" is refused. An empty role fails too, because
    // it equals none of the three.
    if (!rest.empty() || (role != "owner" && role != "admin" && role != "member")) {
      return usage("/role owner|admin|member");
    }
    return TypedLine{Kind::setRole, std::string(role), {}};
  }
  struct Plain {
    std::string_view word;
    Kind kind;
  };
  // These commands take no words; any word after one makes it a usage error naming that command.
  static constexpr Plain plain[] = {{"info", Kind::showInfo},
                                    {"scores", Kind::showScores},
                                    {"help", Kind::showHelp},
                                    {"rules", Kind::showRules},
                                    {"quit", Kind::quit}};
  for (const Plain& p : plain) {
    if (command == p.word) {
      if (!rest.empty()) return usage("/" + std::string(p.word));
      return TypedLine{p.kind, {}, {}};
    }
  }
  // Command words are compared exactly, so "/Quit" ends here as unknown.
  return invalid("unknown command /" + std::string(command) + " (type /help for the commands)");
}

std::string slashCommandHelp() {
  return "/sender ID [NAME]   speak as another member (NAME is shown for [name])\n"
         "/group ID           move to another group\n"
         "/kind KIND          chat kind: group (code 2), private (3), other (1), or any code\n"
         "/info               show the plugin's description again\n"
         "/scores             show your entries in the score book\n"
         "/rules              list the game rules that are on\n"
         "/role ROLE          your role in the group: owner, admin or member\n"
         "/wait SECONDS       let time pass (time runs by itself at a terminal)\n"
         "/quit               leave (end of input does the same)\n"
         "/help               this list\n"
         "//TEXT              send a message that starts with /\n"
         "Every other line goes to the plugin as the text after @Vexlo.\n";
}

}  // namespace vexlo::chat
