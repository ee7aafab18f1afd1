// The identity provider's access tokens as the access-control stand-in checks them: signed by a
// key the provider publishes, for the right issuer and audience, in time. The provider here is
// a small key server of the test's own with a key made by OpenSSL; the browser tests check the
// same against a real OpenID Connect provider.

#include "AccessControl/ProviderTokens.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/writer.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Only a text to compare with the iss claim. The keys come from the separate address of
  // KeyServer, so nothing has to listen here.
  const char* const kIssuer = "http://127.0.0.1/realms/test";
  const char* const kAudience = "urn:test:host";
  // The time handed to Verify, in seconds, fixed so that the results do not depend on the clock.
  const int64_t kNow = 1800000000;

  // Base64 in the form that JWTs use: "-" and "_" replace "+" and "/", and the padding is dropped.
  // The bytes FB FF encode as "+/8=" and come out as "-_8".
  std::string Base64Url(const std::string& bytes)
  {
    std::string text;
    Toolbox::EncodeBase64(text, bytes);
    std::string result;
    for (char c : text)
    {
      if (c == '+')
        result += '-';
      else if (c == '/')
        result += '_';
      else if (c != '=')
        result += c;
    }
    return result;
  }

  std::string Compact(const Json::Value& value)
  {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
  }

  // Gives a key parameter as big-endian bytes without leading zeros, the form a JWKS entry needs;
  // an exponent of 65537 becomes the three bytes 01 00 01. OpenSSL allocates the number because
  // the pointer starts out null, so it has to be freed here.
  std::string BigNumber(EVP_PKEY* key, const char* name)
  {
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key, name, &number);
    std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
  }

  // An RSA key, its JWKS entry, and tokens signed with it.
  class SigningKey
  {
  public:
    explicit SigningKey(const std::string& kid) : kid_(kid), key_(EVP_RSA_gen(2048)) {}
    ~SigningKey() { EVP_PKEY_free(key_); }

    // Puts out only the public half of the key, modulus and exponent, under the kid by which a
    // token's header refers to it.
    Json::Value Jwk() const
    {
      Json::Value jwk;
      jwk["kty"] = "RSA";
      jwk["kid"] = kid_;
      jwk["use"] = "sig";
      jwk["n"] = Base64Url(BigNumber(key_, OSSL_PKEY_PARAM_RSA_N));
      jwk["e"] = Base64Url(BigNumber(key_, OSSL_PKEY_PARAM_RSA_E));
      return jwk;
    }

    // Signs with RSA and SHA-256 whatever the header's alg says, so a test can pair a false alg or
    // kid with a signature that is itself genuine.
    std::string Sign(const Json::Value& header, const Json::Value& claims) const
    {
      // The signature covers the encoded text with its dot, not the JSON, so this same string has
      // to go into the token.
      const std::string signedPart = Base64Url(Compact(header)) + "." + Base64Url(Compact(claims));
      EVP_MD_CTX* context = EVP_MD_CTX_new();
      size_t size = 0;
      EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_);
      // With no buffer this call only reports the largest size needed. The second call writes the
      // signature and sets the real size, to which the string is then cut.
      EVP_DigestSign(context, nullptr, &size,
                     reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
      std::string signature(size, '\0');
      EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
      EVP_MD_CTX_free(context);
      signature.resize(size);
      return signedPart + "." + Base64Url(signature);
    }

    const std::string& GetKid() const { return kid_; }

  private:
    std::string kid_;
    EVP_PKEY* key_;
  };

  Json::Value Header(const std::string& kid, const char* alg = "RS256")
  {
    Json::Value header;
    header["alg"] = alg;
    header["typ"] = "at+jwt";
    header["kid"] = kid;
    return header;
  }

  // A set that is valid at kNow: issued 10 seconds before and expiring 600 seconds after. The
  // cases that alter it change one member at a time, so a refusal can be put down to that member.
  Json::Value Claims()
  {
    Json::Value claims;
    claims["iss"] = kIssuer;
    claims["aud"] = kAudience;
    claims["sub"] = "alice";
    claims["preferred_username"] = "alice";
    claims["exp"] = Json::Int64(kNow + 600);
    claims["iat"] = Json::Int64(kNow - 10);
    return claims;
  }

  // Publishes the key set at /certs on 127.0.0.1 and counts the reads.
  class KeyServer
  {
  public:
    explicit KeyServer(const Json::Value& keys) : reads_(0)
    {
      jwks_["keys"] = keys;
      server_.Get("/certs", [this](const httplib::Request&, httplib::Response& response) {
        reads_++;
        response.set_content(Compact(jwks_), "application/json");
      });
      // Binding comes before the thread starts so that port_ is known to GetUrl. Waiting for
      // is_running then keeps a test from using the address before the server listens.
      port_ = server_.bind_to_any_port("127.0.0.1");
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      while (!server_.is_running())
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }

    ~KeyServer()
    {
      // stop() makes listen_after_bind return. Without it join() would wait for ever, and
      // destroying a thread that was not joined would end the process.
      server_.stop();
      thread_.join();
    }

    std::string GetUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/certs"; }
    int GetReads() const { return reads_; }

  private:
    Json::Value jwks_;
    httplib::Server server_;
    int port_;
    std::thread thread_;
    // Atomic because the handler counts on a server thread while the test reads on its own.
    std::atomic<int> reads_;
  };
}

TEST(ProviderTokens, OnlyTokensSignedByThePublishedKeyForThisIssuerAndAudienceInTimeAreAccepted)
{
  SigningKey published("key-1");
  SigningKey other("key-1");  // same name, another key: what a forger would try
  Json::Value keys = Json::arrayValue;
  keys.append(published.Jwk());
  KeyServer server(keys);
  ProviderTokens tokens(kIssuer, kAudience, server.GetUrl());

  auto with = [](const char* member, const Json::Value& value) {
    Json::Value claims = Claims();
    claims[member] = value;
    return claims;
  };
  Json::Value audiences = Json::arrayValue;
  audiences.append("urn:other");
  audiences.append(kAudience);
  // The signature of alice's token on a payload that names mallory.
  const std::string genuine = published.Sign(Header("key-1"), Claims());
  // The header and first dot of the real token, a new payload, then the last dot with the old
  // signature: "h.p.s" becomes "h.q.s".
  const std::string tampered = genuine.substr(0, genuine.find('.') + 1) +
                               Base64Url(Compact(with("preferred_username", "mallory"))) +
                               genuine.substr(genuine.rfind('.'));

  // All rows go through the same ProviderTokens object. An exp equal to kNow already counts as
  // expired, and the token under "key-2" is refused although the published key signed it, because
  // that name is not in the key set.
  const struct
  {
    const char* what;
    std::string token;
    bool accepted;
  } cases[] = {
    {"a token of the provider", published.Sign(Header("key-1"), Claims()), true},
    {"an audience among several", published.Sign(Header("key-1"), with("aud", audiences)), true},
    {"signed by another key of the same name", other.Sign(Header("key-1"), Claims()), false},
    {"a payload changed after signing", tampered, false},
    {"another issuer",
     published.Sign(Header("key-1"), with("iss", "http://127.0.0.1/realms/other")), false},
    {"another audience", published.Sign(Header("key-1"), with("aud", "urn:other")), false},
    {"expired", published.Sign(Header("key-1"), with("exp", Json::Int64(kNow))), false},
    {"not valid yet", published.Sign(Header("key-1"), with("nbf", Json::Int64(kNow + 60))), false},
    {"without expiry",
     [&] {
       // A missing exp has to lead to refusal, not to a token that lasts for ever.
       Json::Value c = Claims();
       c.removeMember("exp");
       return published.Sign(Header("key-1"), c);
     }(),
     false},
    {"a key the provider does not publish", published.Sign(Header("key-2"), Claims()), false},
    {"the algorithm none",
     Base64Url(Compact(Header("key-1", "none"))) + "." + Base64Url(Compact(Claims())) + ".", false},
    {"a symmetric algorithm", published.Sign(Header("key-1", "HS256"), Claims()), false},
    {"not a token", "opaque-value", false},
    {"four parts", published.Sign(Header("key-1"), Claims()) + ".x", false},
  };
  for (const auto& c : cases)
  {
    Json::Value claims;
    EXPECT_EQ(c.accepted, tokens.Verify(claims, c.token, kNow)) << c.what;
    if (c.accepted)
    {
      EXPECT_EQ("alice", claims["preferred_username"].asString()) << c.what;
    }
  }
  // The keys were read once; unknown names asked again only after a pause.
  EXPECT_EQ(1, server.GetReads());
}

TEST(ProviderTokens, AProviderThatCannotBeReachedAcceptsNothing)
{
  SigningKey key("key-1");
  std::string url;
  {
    Json::Value keys = Json::arrayValue;
    keys.append(key.Jwk());
    // The server lives only in this block. Afterwards the address is still well formed but the
    // server is stopped, and the token itself is valid, so only the missing keys can cause the
    // refusal.
    KeyServer gone(keys);
    url = gone.GetUrl();
  }
  ProviderTokens tokens(kIssuer, kAudience, url);
  Json::Value claims;
  // Failure to fetch the keys has to show as false, not as an exception.
  EXPECT_FALSE(tokens.Verify(claims, key.Sign(Header("key-1"), Claims()), kNow));
}

TEST(ProviderTokens, TheKeysAddressMustBePlainHttp)
{
  // In turn: another scheme, no scheme, and no path. The constructor itself has to throw, before a
  // token is seen.
  for (const char* url : {"https://127.0.0.1/certs", "127.0.0.1/certs", "http://127.0.0.1"})
  {
    EXPECT_THROW(ProviderTokens(kIssuer, kAudience, url), MorvaneException) << url;
  }
}
