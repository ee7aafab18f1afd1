/*
 * Verifies an access token with the identity provider and remembers the claims of accepted ones
 * under the token's digest. Verify looks in that map first, asks over HTTP only when it finds no
 * fresh entry, and stores the answer afterwards. The mutex is held for the two map accesses but
 * not during the request, so a slow provider does not block callers whose tokens are remembered.
 */
#include "AccessControl/UserInfoClient.h"

#include "AccessControl/TokenDigest.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <boost/regex.hpp>
#include <httplib.h>
#include <json/reader.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const std::chrono::seconds kReuse(30);
      const size_t kMostRemembered = 1000;
    }

    UserInfoClient::UserInfoClient(const std::string& url)
    {
      // The groups are scheme, host, port and path. The path is required, if only "/", while a
      // missing port means 80.
      static const boost::regex form("(http)://([^/:]+)(?::([0-9]{1,5}))?(/.*)");
      boost::smatch match;
      if (!boost::regex_match(url, match, form))
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "\"DevHost.IdentityProvider.UserInfoUrl\" must be an address "
                               "http://host:port/path, not \"" + url + "\"", true);
      }
      scheme_ = match[1];
      host_ = match[2];
      port_ = match[3].matched ? static_cast<uint16_t>(std::stoi(match[3])) : 80;
      path_ = match[4];
    }

    bool UserInfoClient::Verify(Json::Value& claims, const std::string& accessToken)
    {
      const std::string digest = DigestOfToken(accessToken);
      // A steady clock keeps the reuse period right when the system time is changed.
      const auto now = std::chrono::steady_clock::now();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = accepted_.find(digest);
        if (found != accepted_.end())
        {
          if (found->second.until > now)
          {
            claims = found->second.claims;
            return true;
          }
          // The stale entry is dropped before asking, so a token now refused leaves nothing
          // behind. Threads that get here with the same token may each send a request; the last
          // accepted answer is the one kept.
          accepted_.erase(found);
        }
      }

      httplib::Client client(host_, port_);
      client.set_connection_timeout(5);
      client.set_read_timeout(10);
      const httplib::Headers headers = {{"Authorization", "Bearer " + accessToken}, {"Accept", "application/json"}};
      httplib::Result result = client.Get(path_, headers);
      // An empty result means that no HTTP answer came, for instance after a timeout, as opposed
      // to an answer with an error status.
      if (!result)
      {
        LOG(WARNING) << "The identity provider at " << host_ << ":" << port_ << " cannot be reached: "
                     << httplib::to_string(result.error());
        return false;
      }
      if (result->status != 200)
      {
        return false;
      }

      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value answer;
      std::string errors;
      const std::string& body = result->body;
      // A body that is valid JSON but not an object is refused too, since callers are promised an
      // object.
      if (!reader->parse(body.data(), body.data() + body.size(), &answer, &errors) || !answer.isObject())
      {
        LOG(WARNING) << "The identity provider's user information is not a JSON object";
        return false;
      }

      std::lock_guard<std::mutex> lock(mutex_);
      // At the limit the whole map is emptied, which bounds memory without tracking ages; the
      // tokens forgotten cost one more request each.
      if (accepted_.size() >= kMostRemembered)
      {
        accepted_.clear();
      }
      // The period runs from the start of the call: after a request of 3 seconds, 27 remain.
      accepted_[digest] = Accepted{answer, now + kReuse};
      claims = answer;
      return true;
    }
  }
}
