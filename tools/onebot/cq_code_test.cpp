// Reading CQ-code strings: codes, escapes in text and in values, and broken codes.
#include "tools/onebot/cq_code.h"

#include <gtest/gtest.h>

namespace vexlo::onebot {
namespace {

using Data = std::vector<std::pair<std::string, std::string>>;

// The message reads as code, text, code, text, so four segments are expected.
TEST(CqCode, SplitsTextAndCodesAndUndoesTheEscapes) {
  const std::vector<Segment> segments =
      parseCqString("[CQ:at,qq=10000] a&amp;b&#91;1&#93;[CQ:image,file=x&#44;y.png,url=]end");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].type, "at");
  EXPECT_EQ(segments[0].data, (Data{{"qq", "10000"}}));
  EXPECT_EQ(segments[1].type, "text");
  // The leading space stays part of the text, while "&amp;", "&#91;" and "&#93;" are undone.
  EXPECT_EQ(segments[1].value("text"), " a&b[1]");
  EXPECT_EQ(segments[2].type, "image");
  // "url=" yields a key with an empty value, not a dropped pair, and "&#44;" in the file value
  // becomes a comma.
  EXPECT_EQ(segments[2].data, (Data{{"file", "x,y.png"}, {"url", ""}}));
  EXPECT_EQ(segments[3].value("text"), "end");
  // A key the segment lacks gives the empty text.
  EXPECT_EQ(segments[3].value("missing"), "");
}

TEST(CqCode, TextWithoutCompleteCodesStaysText) {
  struct Case {
    const char* message;
    std::size_t count;
    const char* firstText;
  };
  // Each case is a message that holds no complete code: an unclosed code, brackets without "[CQ:",
  // escaped brackets that only become literal, a doubly escaped entity, and the empty message,
  // which yields no segment at all.
  const Case cases[] = {
      {"plain", 1, "plain"},
      {"[CQ:at,qq=1", 1, "[CQ:at,qq=1"},
      {"[not a code] &#91;CQ:at,qq=1&#93;", 1, "[not a code] [CQ:at,qq=1]"},
      {"&amp;#91;", 1, "&#91;"},  // undone once, not twice
      {"", 0, ""},
  };
  // Each case expects exactly `count` segments, and the first of them is a text segment.
  for (const Case& c : cases) {
    const std::vector<Segment> segments = parseCqString(c.message);
    ASSERT_EQ(segments.size(), c.count) << c.message;
    if (c.count > 0) {
      EXPECT_EQ(segments[0].type, "text");
      EXPECT_EQ(segments[0].value("text"), c.firstText);
    }
  }
}

TEST(CqCode, ACodeWithoutDataHasOnlyItsType) {
  // The inner text "shake" has no comma, so the loop visits only the type.
  const std::vector<Segment> segments = parseCqString("[CQ:shake]");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].type, "shake");
  EXPECT_TRUE(segments[0].data.empty());
}

}  // namespace
}  // namespace vexlo::onebot
