/*
 * Verifies signed tokens of an identity provider against public keys fetched over HTTP and cached
 * by key id. Verify splits and decodes the token, asks FindKey for the key its header names,
 * checks the signature, and only then judges the claims. FindKey calls FetchKeys when the cache
 * lacks the key, at a limited rate. The mutex guards the cache and its fetch times; the signature
 * check runs outside it.
 */
#include "AccessControl/ProviderTokens.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/regex.hpp>
#include <httplib.h>
#include <json/reader.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Limits how often tokens naming unknown keys can make the host call the provider.
      const std::chrono::seconds kRefetchDelay(10);

      // Base64url without padding, as JSON Web Tokens and keys use it; false when it is not.
      bool DecodeBase64Url(std::string& target, const std::string& source)
      {
        std::string text = source;
        for (char& c : text)
        {
          // Maps the URL alphabet to the standard one the decoder expects. Characters that belong
          // only to the standard form, padding included, are refused.
          if (c == '-')
          {
            c = '+';
          }
          else if (c == '_')
          {
            c = '/';
          }
          else if (c == '+' || c == '/' || c == '=')
          {
            return false;
          }
        }
        // The decoder works on groups of four: a text of 43 characters gets one "=" and becomes
        // 44.
        while (text.size() % 4 != 0)
        {
          text += '=';
        }
        try
        {
          Toolbox::DecodeBase64(target, text);
          return true;
        }
        catch (const MorvaneException&)
        {
          return false;
        }
      }

      bool ParseObject(Json::Value& target, const std::string& text)
      {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &target, &errors) &&
               target.isObject();
      }

      bool HasAudience(const Json::Value& claims, const std::string& audience)
      {
        const Json::Value& aud = claims["aud"];
        if (aud.isString())
        {
          return aud.asString() == audience;
        }
        // A list needs just one matching entry. A missing claim has no entries and ends in false.
        for (const Json::Value& one : aud)
        {
          if (one.isString() && one.asString() == audience)
          {
            return true;
          }
        }
        return false;
      }

      // Builds a public key from big-endian bytes: the exponent "AQAB" decodes to 1, 0, 1, which
      // is 65537. Answers null on failure; otherwise the caller owns the key and must free it.
      EVP_PKEY* MakeRsaKey(const std::string& modulus, const std::string& exponent)
      {
        BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.data()),
                              static_cast<int>(modulus.size()), nullptr);
        BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.data()),
                              static_cast<int>(exponent.size()), nullptr);
        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        OSSL_PARAM* parameters = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* key = nullptr;
        // The builder refers to n and e until OSSL_PARAM_BLD_to_param has run, so they are freed
        // only at the end.
        if (n && e && builder && context &&
            OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
            OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
            (parameters = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
            EVP_PKEY_fromdata_init(context) == 1)
        {
          if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, parameters) != 1)
          {
            key = nullptr;
          }
        }
        // Reached on success and failure alike; these functions accept null, so a step that failed
        // early needs no special case.
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(parameters);
        OSSL_PARAM_BLD_free(builder);
        BN_free(n);
        BN_free(e);
        return key;
      }
    }

    // Owns one public key and frees it. Copying is disabled because two owners would free it
    // twice. It is held through shared_ptr, so a thread can finish a check with a key that
    // FetchKeys has meanwhile dropped from the map.
    struct ProviderTokens::Key
    {
      EVP_PKEY* key;
      explicit Key(EVP_PKEY* k) : key(k) {}
      ~Key() { EVP_PKEY_free(key); }
      Key(const Key&) = delete;
      Key& operator=(const Key&) = delete;

      bool VerifyRs256(const std::string& signedPart, const std::string& signature) const
      {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Only 1 means a match; OpenSSL uses 0 or negative values for a mismatch or an error, so a
        // plain truth test would accept errors.
        const bool valid =
          context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
          EVP_DigestVerify(
            context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
            reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
        EVP_MD_CTX_free(context);
        return valid;
      }
    };

    ProviderTokens::ProviderTokens(const std::string& issuer, const std::string& audience,
                                   const std::string& jwksUrl) :
      issuer_(issuer),
      audience_(audience),
      fetched_(false)
    {
      // The whole address must match, so https is refused, and so is an address without a path.
      // The port is optional and falls back to 80.
      static const boost::regex form("http://([^/:]+)(?::([0-9]{1,5}))?(/.*)");
      boost::smatch match;
      if (!boost::regex_match(jwksUrl, match, form))
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "The identity provider's keys must be at an address "
                               "http://host:port/path, not \"" +
                                 jwksUrl + "\"",
                               true);
      }
      host_ = match[1];
      port_ = match[2].matched ? static_cast<uint16_t>(std::stoi(match[2])) : 80;
      path_ = match[3];
    }

    ProviderTokens::~ProviderTokens() {}

    void ProviderTokens::FetchKeys()
    {
      // Set before the request, so that a failed fetch also counts towards the delay. FindKey
      // holds mutex_ during the call, so nothing is locked here.
      lastFetch_ = std::chrono::steady_clock::now();
      fetched_ = true;
      httplib::Client client(host_, port_);
      client.set_connection_timeout(5);
      client.set_read_timeout(10);
      httplib::Result result = client.Get(path_);
      Json::Value jwks;
      if (!result || result->status != 200 || !ParseObject(jwks, result->body) ||
          !jwks["keys"].isArray())
      {
        LOG(WARNING) << "The identity provider's keys cannot be read from " << host_ << ":" << port_
                     << path_;
        return;
      }
      // Cleared only after a usable answer: when the provider fails, the earlier keys keep
      // working. Keys it no longer publishes disappear.
      keys_.clear();
      for (const Json::Value& jwk : jwks["keys"])
      {
        std::string n;
        std::string e;
        // An entry that is not a complete RSA key is passed over without rejecting the others.
        if (jwk["kty"] == "RSA" && jwk["kid"].isString() && jwk["n"].isString() &&
            jwk["e"].isString() && DecodeBase64Url(n, jwk["n"].asString()) &&
            DecodeBase64Url(e, jwk["e"].asString()))
        {
          if (EVP_PKEY* key = MakeRsaKey(n, e))
          {
            keys_[jwk["kid"].asString()] = std::make_shared<Key>(key);
          }
        }
      }
    }

    bool ProviderTokens::FindKey(std::shared_ptr<Key>& target, const std::string& kid)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = keys_.find(kid);
      // fetched_ lets the first call through, when lastFetch_ holds no real time yet. After a
      // fetch at second 0, an unknown key is refused at second 4 and causes a new fetch at second
      // 10.
      if (found == keys_.end() &&
          (!fetched_ || std::chrono::steady_clock::now() - lastFetch_ >= kRefetchDelay))
      {
        FetchKeys();
        // Searched again because clearing the map made the earlier iterator invalid.
        found = keys_.find(kid);
      }
      if (found == keys_.end())
      {
        return false;
      }
      target = found->second;
      return true;
    }

    bool ProviderTokens::Verify(Json::Value& claims, const std::string& token, int64_t now)
    {
      // Exactly two dots are required. For "aa.bb.cc" first is 2 and second is 5: the parts are
      // "aa", "bb" and "cc", and the signature covers "aa.bb".
      const size_t first = token.find('.');
      const size_t second = first == std::string::npos ? first : token.find('.', first + 1);
      if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
      {
        return false;
      }
      std::string headerText;
      std::string payloadText;
      std::string signature;
      Json::Value header;
      // The claims are filled in before the signature is checked, so the caller must ignore them
      // when the answer is false.
      if (!DecodeBase64Url(headerText, token.substr(0, first)) ||
          !DecodeBase64Url(payloadText, token.substr(first + 1, second - first - 1)) ||
          !DecodeBase64Url(signature, token.substr(second + 1)) ||
          !ParseObject(header, headerText) || !ParseObject(claims, payloadText))
      {
        return false;
      }
      // Only the algorithm we know; "none" or a symmetric one naming the public key is refused.
      if (header["alg"] != "RS256" || !header["kid"].isString())
      {
        return false;
      }
      std::shared_ptr<Key> key;
      if (!FindKey(key, header["kid"].asString()) ||
          !key->VerifyRs256(token.substr(0, second), signature))
      {
        return false;
      }
      // Times are compared without tolerance: at 1000 an "exp" of 1000 is refused and an "nbf" of
      // 1000 accepted. "exp" is required, "nbf" is optional.
      return claims["iss"] == issuer_ && HasAudience(claims, audience_) &&
             claims["exp"].isIntegral() && claims["exp"].asInt64() > now &&
             (!claims.isMember("nbf") ||
              (claims["nbf"].isIntegral() && claims["nbf"].asInt64() <= now));
    }
  }
}
