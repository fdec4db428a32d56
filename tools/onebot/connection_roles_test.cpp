// Each robot's connections by role, and the paths the server answers.
#include "tools/onebot/connection_roles.h"

#include <gtest/gtest.h>

#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {
namespace {

TEST(ConnectionRoles, ReadsTheRoleHeader) {
  EXPECT_EQ(parseClientRole(""), ClientRole::universal);
  EXPECT_EQ(parseClientRole("Universal"), ClientRole::universal);
  EXPECT_EQ(parseClientRole("API"), ClientRole::api);
  EXPECT_EQ(parseClientRole("api"), ClientRole::api);
  EXPECT_EQ(parseClientRole("Event"), ClientRole::event);
  EXPECT_EQ(parseClientRole("EVENT"), ClientRole::event);
  EXPECT_EQ(parseClientRole("Events"), std::nullopt);
  EXPECT_STREQ(roleName(ClientRole::api), "API");
}

// go-cqhttp's and Lagrange's split connections: actions go out on API, never on Event; a new
// connection replaces the old one of its own role only; two robots keep theirs apart.
TEST(ConnectionRoles, SendsOnApiElseUniversalAndReplacesPerRole) {
  ConnectionRoles roles;
  EXPECT_EQ(roles.add("10000", ClientRole::event, 1), std::nullopt);
  EXPECT_EQ(roles.sender("10000"), std::nullopt);  // an Event connection cannot send
  EXPECT_EQ(roles.add("10000", ClientRole::api, 2), std::nullopt);
  EXPECT_EQ(roles.sender("10000"), 2u);
  EXPECT_EQ(roles.add("20000", ClientRole::universal, 3), std::nullopt);
  EXPECT_EQ(roles.sender("20000"), 3u);
  EXPECT_EQ(roles.sender("10000"), 2u);

  EXPECT_EQ(roles.add("10000", ClientRole::event, 4), 1u);  // the Event connection again
  EXPECT_EQ(roles.sender("10000"), 2u);
  EXPECT_FALSE(roles.remove(1));  // the replaced one is no current connection
  EXPECT_EQ(roles.size(), 3u);

  EXPECT_EQ(roles.add("10000", ClientRole::universal, 5), std::nullopt);
  EXPECT_EQ(roles.sender("10000"), 2u);  // API first
  EXPECT_TRUE(roles.remove(2));
  EXPECT_EQ(roles.sender("10000"), 5u);  // then Universal
  EXPECT_TRUE(roles.remove(5));
  EXPECT_EQ(roles.sender("10000"), std::nullopt);
  EXPECT_EQ(roles.sender("20000"), 3u);
}

TEST(ListenPaths, TheDefaultAnswersTheUsualPathsAGivenPathItselfOnly) {
  const SocketAddress byDefault = *parseListenAddress("127.0.0.1:6700");
  EXPECT_FALSE(byDefault.pathGiven);
  const SocketAddress given = *parseListenAddress("127.0.0.1:6700/bot/ws");
  EXPECT_TRUE(given.pathGiven);
  struct Case {
    const char* path;
    bool byDefault, given;
  };
  const Case cases[] = {
      {"/onebot/v11/ws", true, false}, {"/onebot/v11/ws/", true, false},
      {"/onebot/v11", true, false},    {"/onebot/v11/", true, false},
      {"/", true, false},              {"/onebot", false, false},
      {"/onebot/v11/wss", false, false}, {"/ONEBOT/V11/WS", false, false},
      {"/bot/ws", false, true},        {"/bot/ws/", false, true},
      {"/bot", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(servesPath(byDefault, c.path), c.byDefault) << c.path;
    EXPECT_EQ(servesPath(given, c.path), c.given) << c.path;
  }
  EXPECT_EQ(servedPaths(byDefault), "/onebot/v11/ws, /onebot/v11 or /");
  EXPECT_EQ(servedPaths(given), "/bot/ws");
  EXPECT_TRUE(servesPath(*parseListenAddress("h:1/"), "/"));
  EXPECT_TRUE(servesPath(*parseListenAddress("h:1/ws/"), "/ws"));
}

}  // namespace
}  // namespace vexlo::onebot
