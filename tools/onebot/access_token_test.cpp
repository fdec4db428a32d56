// The token check of the reverse WebSocket server, and the addresses of both modes.
#include "tools/onebot/access_token.h"

#include <gtest/gtest.h>

#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {
namespace {

TEST(AccessToken, AcceptsTheBearerOrTokenHeaderOrTheQueryParameter) {
  struct Case {
    const char* authorization;
    const char* target;
    bool accepted;
  };
  // Each case is checked against the token "s3cret": a scheme counts only with its trailing space,
  // shorter or longer offers fail, and a query value is percent-decoded before the comparison.
  const Case cases[] = {
      {"Bearer s3cret", "/onebot/v11/ws", true},
      {"bearer s3cret", "/", true},
      {"Bearer s3cre", "/", false},
      {"Bearer s3cret2", "/", false},
      {"Bearer ", "/", false},
      {"s3cret", "/", false},
      {"Token s3cret", "/", true},   // go-cqhttp's scheme
      {"TOKEN s3cret", "/", true},
      {"Token s3cre", "/", false},
      {"Tokens3cret", "/", false},
      {"Basic s3cret", "/", false},
      {"", "/onebot/v11/ws", false},
      {"", "/onebot/v11/ws?access_token=s3cret", true},
      {"", "/?x=1&access_token=s3cre%74", true},
      {"", "/?access_token=wrong", false},
      {"Bearer wrong", "/?access_token=s3cret", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requestCarriesToken(c.authorization, c.target, "s3cret"), c.accepted)
        << c.authorization << " " << c.target;
  }
  // With an empty expected text the loop never runs, so only the lengths decide.
  EXPECT_TRUE(sameTextInConstantTime("", ""));
  EXPECT_FALSE(sameTextInConstantTime("a", ""));
  EXPECT_EQ(targetPath("/a/b?c=d"), "/a/b");
}

TEST(AccessToken, TellsWhatWasOfferedWithoutTheToken) {
  struct Case {
    const char* authorization;
    const char* target;
    const char* words;
  };
  // The scheme word is shown as offered, in its own case, while a first word with digits or
  // punctuation is held back.
  const Case cases[] = {
      {"", "/onebot/v11/ws", "no token"},
      {"Bearer s3cret", "/", "an Authorization header with the scheme Bearer"},
      {"token s3cret", "/", "an Authorization header with the scheme token"},
      {"s3cret", "/", "an Authorization header without a scheme word"},
      {"s3cr3t! x", "/", "an Authorization header without a scheme word"},
      {"", "/?access_token=s3cret", "an access_token parameter"},
      {"Token s3cret", "/?access_token=x",
       "an Authorization header with the scheme Token and an access_token parameter"},
  };
  // Every case must give exactly these words, so the token never appears in them.
  for (const Case& c : cases) {
    EXPECT_EQ(offeredCredentials(c.authorization, c.target), c.words) << c.authorization;
  }
}

TEST(SocketAddress, ReadsBothModesAndHidesTheQuery) {
  const std::optional<SocketAddress> url = parseConnectUrl("ws://127.0.0.1:6700");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "127.0.0.1");
  EXPECT_EQ(url->port, "6700");
  EXPECT_EQ(url->path, "/");
  // The query stays in the path used for the request, but shownUrl leaves it out.
  const std::optional<SocketAddress> secret = parseConnectUrl("ws://bot.example:80/ws?access_token=x");
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->path, "/ws?access_token=x");
  EXPECT_EQ(shownUrl(*secret), "ws://bot.example:80/ws");
  // A URL without a port gets 80.
  EXPECT_EQ(parseConnectUrl("ws://host")->port, "80");

  // The brackets of an IPv6 host are dropped from host and put back by shownUrl, and a listen
  // address without a path gets /onebot/v11/ws.
  const std::optional<SocketAddress> listen = parseListenAddress("[::1]:8080");
  ASSERT_TRUE(listen);
  EXPECT_EQ(listen->host, "::1");
  EXPECT_EQ(listen->path, "/onebot/v11/ws");
  EXPECT_EQ(shownUrl(*listen), "ws://[::1]:8080/onebot/v11/ws");
  EXPECT_EQ(parseListenAddress("0.0.0.0:8080/ws")->path, "/ws");

  // Refused: another scheme, an empty host, and a port that is 0, 65536 or not a number.
  for (const char* bad : {"wss://h:1", "http://h:1", "ws://:1", "ws://h:0", "ws://h:65536", "ws://h:x"}) {
    EXPECT_FALSE(parseConnectUrl(bad)) << bad;
  }
  // Refused: a value without a colon, an empty host or port, and an unclosed bracket.
  for (const char* bad : {"8080", "h", ":8080", "h:", "[::1:80"}) {
    EXPECT_FALSE(parseListenAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace vexlo::onebot
