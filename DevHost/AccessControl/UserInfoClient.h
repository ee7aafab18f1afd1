#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Checks an access token of the OpenID Connect provider by asking its user-info endpoint
    // with it ("Authorization: Bearer ..."): the provider answers the user's claims for a token
    // it issued and still honours, 401 otherwise. An accepted token's claims are reused for
    // 30 seconds, so that the browser's bursts of requests cost one call; a refused token is
    // asked again each time. Safe to use from any thread.
    class UserInfoClient
    {
    public:
      // "http://host:port/path". Throws MorvaneException(ErrorCode_BadFileFormat) otherwise.
      explicit UserInfoClient(const std::string& url);

      // True with the claims (an object) when the provider accepts the token. A provider that
      // cannot be reached refuses every token (and the reason is logged, without the token).
      bool Verify(Json::Value& claims, const std::string& accessToken);

    private:
      struct Accepted
      {
        Json::Value claims;
        std::chrono::steady_clock::time_point until;
      };

      std::string scheme_;
      std::string host_;
      uint16_t port_;
      std::string path_;
      std::mutex mutex_;
      std::map<std::string, Accepted> accepted_;   // digest of the token -> claims
    };
  }
}
