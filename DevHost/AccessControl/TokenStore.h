#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A token handed out by PUT /auth/tokens/{type}: it grants exactly its studies until it
    // expires.
    struct IssuedToken
    {
      std::string type;
      std::vector<std::string> studyIds;   // the archive's identifiers
      std::vector<std::string> studyUids;  // their StudyInstanceUIDs, in the same order
      int64_t expiration = 0;              // seconds since the epoch; 0: never
      std::string id;                      // the creator's own name for it, when given
    };

    enum TokenStatus
    {
      TokenStatus_Valid,
      TokenStatus_Expired,
      TokenStatus_Unknown,  // of the form of issued tokens, but never issued here
      TokenStatus_Invalid   // not of that form
    };

    // The issued tokens, kept in a file so that shared links survive a restart. The file holds a
    // digest (SHA-1) of each token, never the token itself, so that reading the storage folder
    // gives no access. Safe to use from any thread.
    class TokenStore
    {
    public:
      // Reads the file when it exists (ErrorCode_BadFileFormat when it cannot be used).
      explicit TokenStore(const std::string& path);

      // A new random token for the record; the record is saved before the token is answered.
      // Tokens expired for more than a day are forgotten meanwhile.
      std::string Issue(const IssuedToken& token);

      // `now` in seconds since the epoch. Fills target for a valid or expired token.
      TokenStatus Check(IssuedToken& target, const std::string& token, int64_t now) const;

      static int64_t Now();

      // 64 lower-case hexadecimal digits.
      static bool HasTokenForm(const std::string& token);

    private:
      void Save() const;

      std::string path_;
      mutable std::mutex mutex_;
      std::map<std::string, IssuedToken> tokens_;  // digest -> record
    };
  }
}
