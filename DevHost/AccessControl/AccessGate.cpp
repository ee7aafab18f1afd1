/*
 * Stands in front of the inner gateway and decides for each request whether it goes through. Open
 * paths pass at once; otherwise the caller is authenticated, the rule for the route is found, and
 * the rule's permission and the resources named in the request are checked before the inner
 * gateway is called. For a caller with limited reach the answer is then filtered, except for a
 * find, which is run here with the caller's scope. A refusal is written into the answer and ends
 * the request.
 */
#include "AccessControl/AccessGate.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <json/reader.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Reports failure by its result and not by an exception, since the callers treat a body that
      // does not parse in different ways.
      bool ParseJson(Json::Value& target, const std::string& text)
      {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &target, &errors);
      }

      void Refuse(RestAnswer& answer, ErrorCode code, const std::string& reason)
      {
        answer.SetError(code, reason, RestAnswer::ErrorMessage_Reason);
        // HTTP asks a 401 answer to name the way to authenticate, so the header goes with this
        // code alone and not with a forbidden answer.
        if (code == ErrorCode_BadCredentials)
        {
          answer.AddHeader("WWW-Authenticate", "Bearer");
        }
      }

      // Identifiers named by a list of texts or of records with "ID"; false for another shape
      // (the route then refuses the request itself).
      bool ReadIdentifiers(std::vector<std::string>& target, const Json::Value& list)
      {
        if (!list.isArray())
        {
          return false;
        }
        // A list may mix both forms: "a" and {"ID": "b"} give the identifiers a and b.
        for (const Json::Value& entry : list)
        {
          if (entry.isString())
          {
            target.push_back(entry.asString());
          }
          else if (entry.isObject() && entry["ID"].isString())
          {
            target.push_back(entry["ID"].asString());
          }
          else
          {
            return false;
          }
        }
        return true;
      }
    }

    AccessGate::AccessGate(RestGateway& inner, const AccessControlSettings& settings,
                           const Authenticator& authenticator, Archive& archive) :
      inner_(inner),
      settings_(settings),
      authenticator_(authenticator),
      archive_(archive),
      reach_(archive)
    {
    }

    bool AccessGate::IsOpen(const std::string& path) const
    {
      for (const std::string& open : settings_.openPaths)
      {
        if (!open.empty() && open.back() == '*')
        {
          if (path.compare(0, open.size() - 1, open, 0, open.size() - 1) == 0)
          {
            return true;
          }
        }
        else if (path == open)
        {
          return true;
        }
      }
      return false;
    }

    // False means that the request names a known resource the caller may not reach. Where the
    // identifiers are depends on the rule's source: those in the path are decided within the
    // switch, those in the body or the query are gathered and checked together after it. The
    // groups are read with at(), so a rule whose pattern captures too few throws.
    bool AccessGate::ReachesNamedResources(const Caller& caller, const RouteRule& rule,
                                           const RestRequest& request,
                                           const std::vector<std::string>& groups)
    {
      std::vector<std::string> anyLevel;  // identifiers whose level is looked up
      ResourceLevel level;
      Json::Value body;
      switch (rule.source)
      {
        case ResourceSource_None:
          return true;
        case ResourceSource_WholeArchive:
          // The request is not tied to single resources, so a caller with limited reach is refused
          // outright.
          return caller.ReachesEverything();
        case ResourceSource_Path:
          // The first group names the level and the second the identifier. A level name that is
          // not recognised passes as well, and is left to the route.
          return !LookupLevel(level, groups.at(0)) || reach_.Reaches(caller, level, groups.at(1)) ||
                 !archive_.LookupLevel(level, groups.at(1));  // unknown: the route answers 404
        case ResourceSource_PathStudy:
          // The archive is asked only when the reach test fails, to tell a study out of reach from
          // one that does not exist. The latter passes, so that the route can answer that it is
          // unknown; the level found is not used.
          return reach_.Reaches(caller, ResourceLevel_Study, groups.at(0)) ||
                 !archive_.LookupLevel(level, groups.at(0));
        case ResourceSource_PathInstance:
          return reach_.Reaches(caller, ResourceLevel_Instance, groups.at(0)) ||
                 !archive_.LookupLevel(level, groups.at(0));
        case ResourceSource_PathStudyAndBodyResources:
          // Passing this test is not enough: the resources of the body still have to be checked,
          // hence the fall through.
          if (!reach_.Reaches(caller, ResourceLevel_Study, groups.at(0)) &&
              archive_.LookupLevel(level, groups.at(0)))
          {
            return false;
          }
          [[fallthrough]];  // then the resources of the body
        case ResourceSource_BodyResources:
          if (!ParseJson(body, request.body) || !body.isObject() ||
              !ReadIdentifiers(anyLevel, body["Resources"]))
          {
            return true;  // the route refuses a body of another shape
          }
          break;
        case ResourceSource_BodyParent:
          // A missing "Parent" adds nothing to check, and the request passes.
          if (ParseJson(body, request.body) && body.isObject() && body["Parent"].isString())
          {
            anyLevel.push_back(body["Parent"].asString());
          }
          break;
        case ResourceSource_QueryResources:
        {
          std::string list;
          // The query and the body may both name resources; what they give is added to one list,
          // so neither source hides the other.
          if (request.LookupGetArgument(list, "resources"))
          {
            std::vector<std::string> ids;
            Toolbox::SplitString(ids, list, ',');
            anyLevel.insert(anyLevel.end(), ids.begin(), ids.end());
          }
          if (!request.body.empty() && ParseJson(body, request.body) && body.isObject())
          {
            ReadIdentifiers(anyLevel, body["Resources"]);
          }
          break;
        }
      }
      for (const std::string& id : anyLevel)
      {
        // The level comes from the archive, as the request does not state it. Empty and unknown
        // identifiers are skipped, and a single known one out of reach refuses the whole request:
        // with a reached and b not, a request for both fails.
        if (!id.empty() && archive_.LookupLevel(level, id) && !reach_.Reaches(caller, level, id))
        {
          return false;
        }
      }
      return true;
    }

    // Answers the find directly from the archive, in place of the inner gateway, because the limit
    // has to be part of the search.
    void AccessGate::NarrowedFind(RestAnswer& answer, const Caller& caller,
                                  const RestRequest& request)
    {
      Json::Value body;
      if (!ParseJson(body, request.body))
      {
        Refuse(answer, ErrorCode_BadRequest, "The body is not JSON");
        return;
      }
      try
      {
        FindRequest find;
        ParseFindRequest(find, body);
        // Set after parsing, so that the caller's scope replaces whatever scope the parsed request
        // holds.
        find.scope = caller.GetFindScope();
        Json::Value result;
        archive_.Find(result, find);
        answer.SetJson(result);
      }
      catch (const MorvaneException& e)
      {
        // The search runs outside the inner gateway, so its errors are turned into an answer here,
        // with their own code and details.
        Refuse(answer, e.GetErrorCode(), e.GetDetails());
      }
    }

    void AccessGate::NarrowAnswer(RestAnswer& answer, const Caller& caller, const RouteRule& rule,
                                  const std::vector<std::string>& groups)
    {
      // Errors and answers without a body are left alone: there is no list in them to filter. A
      // find comes this far only for a caller who reaches everything, and returns here too.
      if (rule.narrowing == AnswerNarrowing_None || caller.ReachesEverything() ||
          answer.GetKind() != RestAnswer::Kind_Body || answer.GetHttpStatus() != 200)
      {
        return;
      }
      Json::Value value;
      if (!ParseJson(value, answer.GetBody()))
      {
        return;
      }
      ResourceLevel level;
      switch (rule.narrowing)
      {
        case AnswerNarrowing_List:
          if (!LookupLevel(level, groups.at(0)))
          {
            return;
          }
          // The path names one level for the whole list, so it is handed over; the lookup below
          // has no such level and passes null.
          reach_.FilterList(value, caller, &level);
          break;
        case AnswerNarrowing_Lookup:
          reach_.FilterList(value, caller, nullptr);
          break;
        case AnswerNarrowing_Changes:
          reach_.FilterChanges(value, caller);
          break;
        case AnswerNarrowing_Labels:
          reach_.FilterLabels(value, caller);
          break;
        default:
          return;
      }
      // Replaces the body with the filtered value; the returns above leave the answer as the route
      // wrote it.
      answer.SetJson(value);
    }

    void AccessGate::Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes)
    {
      // Comes before authentication, so an open path works even when the request carries expired
      // or unknown credentials.
      if (IsOpen(request.path))
      {
        inner_.Call(answer, request, extensionRoutes);
        return;
      }

      Caller caller;
      // Each outcome but the accepted one writes its refusal and returns, so the code below can
      // rely on caller being filled.
      switch (authenticator_.Authenticate(caller, request))
      {
        case CredentialOutcome_Missing:
          Refuse(answer, ErrorCode_BadCredentials, "This address needs credentials");
          return;
        case CredentialOutcome_Unknown:
          Refuse(answer, ErrorCode_BadCredentials, "The credentials are not known");
          return;
        case CredentialOutcome_Expired:
          Refuse(answer, ErrorCode_BadCredentials, "The token has expired");
          return;
        case CredentialOutcome_Accepted:
          break;
      }

      std::vector<std::string> groups;
      // Also fills groups with the parts of the path the rule captures; both later checks index
      // into them, so rule and groups belong together.
      const RouteRule& rule = rules_.Find(groups, request);
      // Such a route checks permissions and reach itself. It still needed accepted credentials to
      // get here, and its answer is not narrowed.
      if (rule.selfChecked)
      {
        inner_.Call(answer, request, extensionRoutes);
        return;
      }
      if (!caller.HasPermission(rule.permission))
      {
        Refuse(
          answer, ErrorCode_Forbidden,
          "\"" + caller.name + "\" lacks the permission \"" + std::string(rule.permission) + "\"");
        return;
      }
      // Has to precede the inner call, which may change or delete what the request names;
      // narrowing the answer afterwards could not undo that.
      if (!ReachesNamedResources(caller, rule, request, groups))
      {
        Refuse(answer, ErrorCode_Forbidden, "\"" + caller.name + "\" may not reach this resource");
        return;
      }
      if (rule.narrowing == AnswerNarrowing_Find && !caller.ReachesEverything())
      {
        NarrowedFind(answer, caller, request);
        return;
      }

      inner_.Call(answer, request, extensionRoutes);
      // Works on the finished answer, so it can only follow the call.
      NarrowAnswer(answer, caller, rule, groups);
    }
  }
}
