/*
 * Serves the profile, roles, permissions and token routes. Except for decoding, a handler first
 * turns the request's credentials into a Caller, then checks what that caller may do, then reads
 * the body; a failed step throws, so the answer is not set. Creating a token gathers the type,
 * expiration and studies into an IssuedToken and hands it to the token store last. Decoding asks
 * the same store about a token's value and turns the stored studies into the address to open.
 */
#include "AccessControl/AccessControlRoutes.h"

#include "AccessControl/AccessControlNames.h"
#include "AccessControl/TokenExpiration.h"

#include "MorvaneException.h"

#include <boost/algorithm/string/replace.hpp>
#include <json/reader.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Matches the name exactly and returns a pointer into the constant table, so the caller
      // neither frees it nor has to copy it. Null means that no type has this name.
      const AccessControlNames::TokenType* LookupTokenType(const std::string& name)
      {
        for (const AccessControlNames::TokenType& type : AccessControlNames::kTokenTypes)
        {
          if (name == type.name)
          {
            return &type;
          }
        }
        return nullptr;
      }

      // The root may be any JSON value, a list or a number included, so a handler that needs an
      // object has to check for it. An empty body does not parse and ends as a bad request.
      Json::Value ParseBody(const RestRequest& request)
      {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value body;
        std::string errors;
        if (!reader->parse(request.body.data(), request.body.data() + request.body.size(), &body,
                           &errors))
        {
          throw MorvaneException(ErrorCode_BadRequest, "The body is not JSON: " + errors, false);
        }
        return body;
      }

      // The caller of the request; 401 without accepted credentials.
      Caller RequireCaller(const Authenticator& authenticator, const RestRequest& request)
      {
        Caller caller;
        switch (authenticator.Authenticate(caller, request))
        {
          case CredentialOutcome_Accepted:
            return caller;
          case CredentialOutcome_Expired:
            throw MorvaneException(ErrorCode_BadCredentials, "The token has expired", false);
          case CredentialOutcome_Missing:
            throw MorvaneException(ErrorCode_BadCredentials, "This address needs credentials",
                                   false);
          // Covers unknown credentials and whatever outcome has no case above, so an outcome added
          // later is refused until it gets its own case.
          default:
            throw MorvaneException(ErrorCode_BadCredentials, "The credentials are not known",
                                   false);
        }
      }

      void RequirePermission(const Caller& caller, const std::string& permission)
      {
        if (!caller.HasPermission(permission))
        {
          throw MorvaneException(
            ErrorCode_Forbidden,
            "\"" + caller.name + "\" lacks the permission \"" + permission + "\"", false);
        }
      }

      std::string Join(const std::vector<std::string>& values)
      {
        std::string result;
        for (const std::string& value : values)
        {
          // The comma depends on what is already joined: "a" and "b" give "a,b", one value stands
          // alone, and an empty list gives an empty text.
          result += (result.empty() ? "" : ",") + value;
        }
        return result;
      }

      // The studies a token request names: "Resources", each {"MorvaneId", "DicomUid", "Level":
      // "study"}; a study named by its UID only is looked up. Every one must exist and be reached.
      void ReadTokenStudies(IssuedToken& token, const Json::Value& resources, const Caller& caller,
                            Archive& archive, StudyReach& reach)
      {
        // A missing "Resources" arrives here as null, which is not an array, and is refused like
        // an empty list.
        if (!resources.isArray() || resources.empty())
        {
          throw MorvaneException(ErrorCode_BadRequest, "\"Resources\" must list at least one study",
                                 false);
        }
        for (const Json::Value& resource : resources)
        {
          // "Level" may be left out, but when present it must be exactly "study"; a "series" is
          // refused here before the archive is asked.
          if (!resource.isObject() || (resource.isMember("Level") && resource["Level"] != "study"))
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   "Each of \"Resources\" must be a study: {\"MorvaneId\", "
                                   "\"DicomUid\", \"Level\": \"study\"}",
                                   false);
          }
          // A "MorvaneId" that is missing or not a text counts as empty, which lets the UID below
          // take its place.
          std::string id = resource["MorvaneId"].isString() ? resource["MorvaneId"].asString() : "";
          // "MorvaneId" wins when both are given; "DicomUid" is then ignored, even if it names
          // another study.
          if (id.empty() && resource["DicomUid"].isString())
          {
            std::vector<std::string> found;
            if (archive.LookupStudyByUid(found, resource["DicomUid"].asString()) && !found.empty())
            {
              // When several stored studies share the UID, the first one found is taken.
              id = found.front();
            }
          }
          ResourceLevel level;
          // The order of these tests matters: level holds a value only after LookupLevel
          // succeeded. The identifier of a series or an instance is refused here too, because a
          // token records studies.
          if (id.empty() || !archive.LookupLevel(level, id) || level != ResourceLevel_Study)
          {
            throw MorvaneException(ErrorCode_UnknownResource, "No such study: \"" + id + "\"",
                                   false);
          }
          // A caller can hand on only studies within their own reach; one study outside it refuses
          // the whole request.
          if (!reach.Reaches(caller, ResourceLevel_Study, id))
          {
            throw MorvaneException(ErrorCode_Forbidden,
                                   "\"" + caller.name + "\" may not reach the study " + id, false);
          }
          Json::Value study;
          // The UID comes from the archive's record and not from the request, so both lists of the
          // token describe the same study at the same position. A study named twice is recorded
          // twice.
          archive.GetResource(study, ResourceLevel_Study, id, {});
          token.studyIds.push_back(id);
          token.studyUids.push_back(study["MainDicomTags"]["StudyInstanceUID"].asString());
        }
      }

      // Replaces each placeholder wherever it occurs; a pattern may leave some out. With the token
      // "abc" and the UIDs "1.2" and "1.3", "/meddream/?study={StudyInstanceUIDs}&token={token}"
      // becomes "/meddream/?study=1.2,1.3&token=abc".
      std::string FillAddress(const std::string& pattern, const std::string& token,
                              const IssuedToken& issued)
      {
        std::string result = pattern;
        boost::algorithm::replace_all(result, "{token}", token);
        boost::algorithm::replace_all(result, "{StudyInstanceUIDs}", Join(issued.studyUids));
        boost::algorithm::replace_all(result, "{MorvaneIds}", Join(issued.studyIds));
        return result;
      }

      // The landing page on the address the caller used for the host, so that the link works
      // for whoever the caller hands it to on the same network.
      std::string LandingAddress(const AccessControlSettings& settings, const RestRequest& request,
                                 const std::string& token)
      {
        // With the Host header "localhost:8080" and the default page, the token "abc" gives the
        // host's address followed by "/ui/app/token-landing.html?token=abc". Without that header
        // the origin is empty and the result starts with the configured page.
        std::string host;
        const std::string origin =
          request.LookupHeader(host, "Host") && !host.empty() ? "http://" + host : "";
        return origin + settings.tokenLandingPage + "?token=" + token;
      }
    }

    void RegisterAccessControlRoutes(RestRouter& router, const AccessControlSettings& settings,
                                     const Authenticator& authenticator, RolesStore& roles,
                                     TokenStore& tokens, Archive& archive)
    {
      // The token handler holds its own share of this pointer, so the object outlives this
      // function; the other captures are plain references. Going through a pointer also lets the
      // handler, whose captures are const, pass it on as a non-const reference.
      std::shared_ptr<StudyReach> reach = std::make_shared<StudyReach>(archive);

      router.RegisterGet("/auth/user/profile",
                         [&authenticator](RestAnswer& answer, const RestRequest& request) {
                           answer.SetJson(RequireCaller(authenticator, request).GetProfile());
                         });

      router.RegisterGet("/auth/settings/roles",
                         [&authenticator, &roles](RestAnswer& answer, const RestRequest& request) {
                           // Called for its exception alone: the caller is not used further, so
                           // whoever has accepted credentials may read the roles.
                           RequireCaller(authenticator, request);
                           answer.SetJson(roles.Get());
                         });

      router.RegisterPut("/auth/settings/roles", [&authenticator, &roles](
                                                   RestAnswer& answer, const RestRequest& request) {
        // Both checks come before the body is parsed, so a caller without the permission gets a
        // refusal even for a malformed body.
        RequirePermission(RequireCaller(authenticator, request), "admin-permissions");
        roles.Replace(ParseBody(request));
        // Answers what the store holds after the replacement, rather than echoing the request.
        answer.SetJson(roles.Get());
      });

      router.RegisterGet("/auth/settings/permissions",
                         [&authenticator](RestAnswer& answer, const RestRequest& request) {
                           RequireCaller(authenticator, request);
                           Json::Value list = Json::arrayValue;
                           for (const char* permission : AccessControlNames::kPermissions)
                           {
                             list.append(permission);
                           }
                           answer.SetJson(list);
                         });

      router.RegisterPut("/auth/tokens/([^/]+)", [&settings, &authenticator, &tokens, &archive,
                                                  reach](RestAnswer& answer,
                                                         const RestRequest& request) {
        // Credentials are checked before the type, so a caller without them gets the credentials
        // error even for an unknown type.
        const Caller caller = RequireCaller(authenticator, request);
        const AccessControlNames::TokenType* type = LookupTokenType(request.groups[0]);
        if (type == nullptr)
        {
          throw MorvaneException(ErrorCode_UnknownResource,
                                 "Unknown token type \"" + request.groups[0] + "\"", false);
        }
        // The instant links ask for "view" or "download", which are also what kTokenPermissions
        // grants to a token. The kind is therefore tested on its own: the permission check below
        // would not tell a token from a user, and a token able to create tokens could outlast its
        // own expiration.
        if (caller.kind == Caller::Kind_Token)
        {
          throw MorvaneException(ErrorCode_Forbidden, "A token cannot create tokens", false);
        }
        RequirePermission(caller, type->creatorPermission);

        const Json::Value body = ParseBody(request);
        if (!body.isObject())
        {
          throw MorvaneException(ErrorCode_BadRequest, "The body must be an object", false);
        }
        // "Type" is optional, as the address already gives it; the two must agree when both are
        // there.
        if (body.isMember("Type") && body["Type"] != type->name)
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"Type\" differs from the type of the address", false);
        }
        if (body.isMember("Id") && !body["Id"].isString())
        {
          throw MorvaneException(ErrorCode_BadRequest, "\"Id\" must be a text", false);
        }

        IssuedToken token;
        token.type = type->name;
        // A missing "Id" reads as null, which asString turns into an empty text; another type was
        // refused above.
        token.id = body["Id"].asString();
        token.expiration = ReadTokenExpiration(body, TokenStore::Now());
        // Throws on the first study that cannot be used. It has to run before Issue, so that a
        // refused request leaves no token behind.
        ReadTokenStudies(token, body["Resources"], caller, archive, *reach);

        const std::string value = tokens.Issue(token);
        Json::Value result;
        result["Token"] = value;
        // An instant link is opened at the address the interface built, with the token added;
        // a publication is handed to people as the landing page's address.
        result["Url"] = type->isPublication ? Json::Value(LandingAddress(settings, request, value))
                                            : Json::Value();
        // At 0 there is no date to give, and "ExpirationDate" is left out of the answer.
        if (token.expiration != 0)
        {
          result["ExpirationDate"] = FormatTokenExpiration(token.expiration);
        }
        answer.SetJson(result);
      });

      // Asks for no credentials, because the landing page calls it before the browser has any. A
      // token that cannot be used is reported in "ErrorCode" within a normal answer; a body that
      // is not JSON still throws.
      router.RegisterPost("/auth/tokens/decode", [&settings, &tokens](RestAnswer& answer,
                                                                      const RestRequest& request) {
        const Json::Value body = ParseBody(request);
        Json::Value result;
        IssuedToken issued;
        // A body of another shape goes to Check as an empty value rather than being refused here.
        const std::string value =
          body.isObject() && body["TokenValue"].isString() ? body["TokenValue"].asString() : "";
        switch (tokens.Check(issued, value, TokenStore::Now()))
        {
          case TokenStatus_Valid:
          {
            // The settings hold an address for each type of kTokenTypes, so the empty address is
            // left for a stored token whose type is in neither the table nor the configuration.
            auto redirect = settings.tokenRedirects.find(issued.type);
            result["RedirectUrl"] = FillAddress(
              redirect == settings.tokenRedirects.end() ? "" : redirect->second, value, issued);
            break;
          }
          case TokenStatus_Expired:
            result["ErrorCode"] = "expired";
            break;
          case TokenStatus_Unknown:
            result["ErrorCode"] = "unknown";
            break;
          default:
            result["ErrorCode"] = "invalid";
            break;
        }
        answer.SetJson(result);
      });
    }
  }
}
