// The token check of the reverse WebSocket server.
#pragma once

#include <string>
#include <string_view>

namespace vexlo::onebot {

// Whether a connection request carries `token`: as "Authorization: Bearer TOKEN" or
// "Authorization: Token TOKEN" (go-cqhttp's scheme; the scheme word in any case; `authorization` is
// the header's value, empty when there is none) or as the query parameter "access_token" of
// `target` (percent-encoded). The comparison takes the same time whatever the offered token holds.
bool requestCarriesToken(std::string_view authorization, std::string_view target,
                         std::string_view token);

// What a request offered as its token, in a few words for the log, never the token itself: e.g.
// "no token", "an Authorization header with the scheme Token", "an access_token parameter".
std::string offeredCredentials(std::string_view authorization, std::string_view target);

// Compares two texts in a time that depends only on the length of `expected`.
bool sameTextInConstantTime(std::string_view offered, std::string_view expected);

// The path of a request target, without its query.
std::string_view targetPath(std::string_view target);

}  // namespace vexlo::onebot
