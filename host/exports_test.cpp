// Tests of the two exports at the boundary: the description, null arguments, the host's texts left
// untouched, a previous reply passed back in, and each returned text in a place of its own.
#include <gtest/gtest.h>

#include <string>

#include "host/exports.h"
#include "store/fixed_texts.h"

namespace {

TEST(Exports, InfoReturnsTheDescriptionAnewEachCall) {
  const char* first = info();
  const std::string firstText = first;
  EXPECT_EQ(firstText, vexlo::texts::description);
  const char* second = info();
  EXPECT_EQ(second, firstText);
  // A host still holding the first pointer must not find the second text in its place.
  EXPECT_NE(static_cast<const void*>(second), static_cast<const void*>(first));
}

// A new reply never takes the place of the one it replaces, however short: the empty reply of a
// group message without a current question, the same constant reply twice, and a long one.
TEST(Exports, EachReplyHasAPlaceOfItsOwn) {
  const char* messages[] = {"", "", "0", "0", "帮助", "帮助", "", "0"};
  const char* previous = plugmain("", "2", "g", "s", nullptr);
  for (const char* message : messages) {
    const std::string before = previous;
    const char* reply = plugmain(message, "2", "g", "s", nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_NE(static_cast<const void*>(reply), static_cast<const void*>(previous))
        << "\"" << before << "\" then \"" << reply << "\"";
    previous = reply;
  }
}

TEST(Exports, NullArgumentsAreEmptyTexts) {
  // An empty message equals the empty answer that an empty group reads; chat kind "" refuses it.
  const char* reply = plugmain(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(reply), vexlo::texts::privateChatReply);
}

TEST(Exports, HostTextsAreOnlyRead) {
  char message[] = " \"0\"\r\n";
  EXPECT_EQ(std::string(plugmain(message, "2", "g", "s", nullptr)), vexlo::texts::quickCommandReply);
  EXPECT_EQ(std::string(message), " \"0\"\r\n");
}

TEST(Exports, APreviousReplyPassedBackArrivesIntact) {
  const char* previous = plugmain("帮助", "3", "g", "s", nullptr);
  // Cleaned, the help text is no command and differs from the group's answer: chat kind "3" refuses.
  EXPECT_EQ(std::string(plugmain(previous, "3", "g", "s", previous)),
            vexlo::texts::privateChatReply);
  const char* help = plugmain("命令", "3", "g", "s", nullptr);
  EXPECT_EQ(std::string(plugmain("0", "3", help, help, help)), vexlo::texts::quickCommandReply);
}

}  // namespace
