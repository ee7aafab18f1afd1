#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Checks the access tokens of an OpenID Connect provider: JSON Web Tokens signed with RS256
    // by one of the keys the provider publishes (its JWKS), issued by `issuer` for `audience`,
    // not expired. The keys are fetched over HTTP on first use, and again when a token names a
    // key not seen yet (at most every 10 seconds), so that the provider may rotate them. Safe to
    // use from any thread.
    class ProviderTokens
    {
    public:
      // jwksUrl: "http://host:port/path". Throws MorvaneException(ErrorCode_BadFileFormat) otherwise.
      ProviderTokens(const std::string& issuer, const std::string& audience,
                     const std::string& jwksUrl);
      ~ProviderTokens();

      // True with the token's claims when it is one of the provider's and still valid. `now` in
      // seconds since the epoch. A provider that cannot be reached accepts nothing (logged,
      // without the token).
      bool Verify(Json::Value& claims, const std::string& token, int64_t now);

    private:
      struct Key;

      bool FindKey(std::shared_ptr<Key>& target, const std::string& kid);
      void FetchKeys();

      std::string issuer_;
      std::string audience_;
      std::string host_;
      uint16_t port_;
      std::string path_;

      std::mutex mutex_;
      std::map<std::string, std::shared_ptr<Key>> keys_;  // kid -> public key
      std::chrono::steady_clock::time_point lastFetch_;
      bool fetched_;
    };
  }
}
