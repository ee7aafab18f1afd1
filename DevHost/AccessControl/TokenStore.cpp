/*
 * Issues random tokens and later recognizes them by digest. Issue draws a token, files its record
 * under the digest, writes the whole map to disk and returns the token, which is not kept; Check
 * hashes what a client presents and looks that digest up. The constructor reads back what Save
 * writes, so the member names in both must agree. One mutex guards the map, and Issue holds it
 * while saving so that the file follows the map's order of changes.
 */
#include "AccessControl/TokenStore.h"

#include "AccessControl/JsonDocumentFile.h"
#include "AccessControl/TokenDigest.h"
#include "Archive/ArchiveJson.h"

#include "MorvaneException.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Each byte becomes two digits, hence the 64 characters that HasTokenForm expects.
      const size_t kTokenBytes = 32;

      // An expired token is still told "expired" for a day, then forgotten ("unknown"), so that
      // instant links do not pile up in the file.
      const int64_t kRememberExpired = int64_t(24) * 3600;

      std::string RandomToken()
      {
        std::ifstream random("/dev/urandom", std::ios::binary);
        unsigned char bytes[kTokenBytes];
        // A short read counts as a failure, so no token is made from bytes that were not filled.
        if (!random.read(reinterpret_cast<char*>(bytes), sizeof(bytes)))
        {
          throw MorvaneException(ErrorCode_InternalError, "Cannot read random bytes for a token",
                                 true);
        }
        static const char digits[] = "0123456789abcdef";
        std::string token;
        for (unsigned char byte : bytes)
        {
          // High half first: the byte 0x3f gives "3f". The digits must stay lower-case, or
          // HasTokenForm would refuse the tokens issued here.
          token += digits[byte >> 4];
          token += digits[byte & 15];
        }
        return token;
      }

      // A missing member reads as null, over which the loop makes no turn, so it gives an empty
      // list.
      std::vector<std::string> FromJson(const Json::Value& values)
      {
        std::vector<std::string> result;
        for (const Json::Value& value : values)
        {
          result.push_back(value.asString());
        }
        return result;
      }
    }

    TokenStore::TokenStore(const std::string& path) : path_(path)
    {
      LoadJsonDocument(path_, "The issued tokens",
                       [this](std::string& reason, const Json::Value& stored) {
                         // Returning false, with the reason filled in, tells the loader that the
                         // document cannot be used.
                         if (!stored.isObject())
                         {
                           reason = "it is not an object";
                           return false;
                         }
                         // JsonCpp throws when a value cannot be converted, such as an object
                         // where a text is expected; this turns it into a reason. A missing
                         // "Expiration" reads as 0, thus "never".
                         try
                         {
                           for (const std::string& digest : stored.getMemberNames())
                           {
                             const Json::Value& entry = stored[digest];
                             IssuedToken token;
                             token.type = entry["Type"].asString();
                             token.studyIds = FromJson(entry["Studies"]);
                             token.studyUids = FromJson(entry["StudyInstanceUIDs"]);
                             token.expiration = entry["Expiration"].asInt64();
                             token.id = entry["Id"].asString();
                             // The member names are already digests and are not hashed again.
                             tokens_[digest] = token;
                           }
                         }
                         catch (const Json::Exception& e)
                         {
                           reason = e.what();
                           return false;
                         }
                         return true;
                       });
    }

    std::string TokenStore::Issue(const IssuedToken& token)
    {
      std::string value = RandomToken();
      // With now at 90000 the limit is 90000 - 86400 = 3600: a token that expired at 1000 is
      // dropped, one that expired at 5000 is kept.
      const int64_t forgotten = Now() - kRememberExpired;
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = tokens_.begin(); it != tokens_.end();)
      {
        // erase returns the next element, which is why the loop itself has no increment. Tokens
        // with expiration 0 are passed over.
        it = (it->second.expiration != 0 && it->second.expiration < forgotten) ? tokens_.erase(it)
                                                                               : std::next(it);
      }
      tokens_[DigestOfToken(value)] = token;
      Save();
      return value;
    }

    // The target is left untouched for an invalid or unknown token.
    TokenStatus TokenStore::Check(IssuedToken& target, const std::string& token, int64_t now) const
    {
      // Text of another form is turned away before the hashing and the lock.
      if (!HasTokenForm(token))
      {
        return TokenStatus_Invalid;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = tokens_.find(DigestOfToken(token));
      if (found == tokens_.end())
      {
        return TokenStatus_Unknown;
      }
      target = found->second;
      // The expiration second itself is already too late: at 500, a token with expiration 500 is
      // expired.
      return (target.expiration != 0 && target.expiration <= now) ? TokenStatus_Expired
                                                                  : TokenStatus_Valid;
    }

    // The system clock is needed because expirations are stored as calendar time and compared
    // again after a restart; a steady clock has no such fixed origin.
    int64_t TokenStore::Now()
    {
      return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
    }

    bool TokenStore::HasTokenForm(const std::string& token)
    {
      if (token.size() != 2 * kTokenBytes)
      {
        return false;
      }
      for (char c : token)
      {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
          return false;
        }
      }
      return true;
    }

    // Must be called with the mutex held. It takes no lock itself, since the mutex is not
    // recursive and Issue already holds it.
    void TokenStore::Save() const
    {
      Json::Value stored = Json::objectValue;
      for (const auto& entry : tokens_)
      {
        Json::Value& record = stored[entry.first];
        record["Type"] = entry.second.type;
        record["Studies"] = ToJson(entry.second.studyIds);
        record["StudyInstanceUIDs"] = ToJson(entry.second.studyUids);
        record["Expiration"] = Json::Int64(entry.second.expiration);
        record["Id"] = entry.second.id;
      }
      SaveJsonDocument(path_, stored);
    }
  }
}
