/*
 * Turns a request's method and path into the one rule that says which permission it needs, where
 * its resources are named and how its answer is narrowed. The table is compiled when the object is
 * built, then walked from the top for each request, so position carries meaning: a narrow pattern
 * has to stand above a broader one that also matches. GET /instances/abc/file, for example, asks
 * for "download" only because its row precedes the general one for a resource's children, which
 * asks for "view". The two last rows catch what is left, so a new row placed below them would not
 * be reached.
 */
#include "AccessControl/RouteRules.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {

      // The permission names are those of the roles document (AccessControlNames.h).
      const RouteRule kRules[] = {
        // The stand-in's own routes.
        {"*", "/auth/.*", "", ResourceSource_None, AnswerNarrowing_None, true},

        // The archive: searching and browsing.
        {"GET", "/(patients|studies|series|instances)", "view", ResourceSource_None,
         AnswerNarrowing_List, false},
        {"POST", "/tools/find", "view", ResourceSource_None, AnswerNarrowing_Find, false},
        {"POST", "/tools/lookup", "view", ResourceSource_None, AnswerNarrowing_Lookup, false},
        {"GET", "/changes", "view", ResourceSource_None, AnswerNarrowing_Changes, false},
        {"GET", "/tools/labels", "view", ResourceSource_None, AnswerNarrowing_Labels, false},

        // Files out.
        {"GET", "/(patients|studies|series)/([^/]+)/(archive|media)", "download",
         ResourceSource_Path, AnswerNarrowing_None, false},
        {"GET", "/instances/([^/]+)/file", "download", ResourceSource_PathInstance,
         AnswerNarrowing_None, false},
        {"GET|POST", "/tools/create-(archive|media)", "download", ResourceSource_QueryResources,
         AnswerNarrowing_None, false},

        // Changes to the archive.
        {"DELETE", "/(patients|studies|series|instances)/([^/]+)", "delete", ResourceSource_Path,
         AnswerNarrowing_None, false},
        {"POST", "/tools/bulk-delete", "delete", ResourceSource_BodyResources, AnswerNarrowing_None,
         false},
        {"POST", "/(patients|studies|series)/([^/]+)/modify", "modify", ResourceSource_Path,
         AnswerNarrowing_None, false},
        {"POST", "/(patients|studies|series)/([^/]+)/anonymize", "anonymize", ResourceSource_Path,
         AnswerNarrowing_None, false},
        {"POST", "/studies/([^/]+)/merge", "modify", ResourceSource_PathStudyAndBodyResources,
         AnswerNarrowing_None, false},
        {"PUT|DELETE", "/studies/([^/]+)/labels/([^/]+)", "edit-labels", ResourceSource_PathStudy,
         AnswerNarrowing_None, false},
        {"POST", "/instances", "upload", ResourceSource_None, AnswerNarrowing_None, false},
        {"POST", "/tools/create-dicom", "upload", ResourceSource_BodyParent, AnswerNarrowing_None,
         false},

        // The DICOMweb server searches and answers by DICOM UIDs across the whole archive, which
        // cannot be narrowed to some studies.
        {"GET", "/dicom-web/(studies|series|instances)(/.*)?", "view", ResourceSource_WholeArchive,
         AnswerNarrowing_None, false},
        {"POST", "/dicom-web/studies(/[^/]+)?", "upload", ResourceSource_None, AnswerNarrowing_None,
         false},

        // Everything else about one resource: its record, children, tags, previews...
        {"GET", "/(patients|studies|series|instances)/([^/]+)(/.*)?", "view", ResourceSource_Path,
         AnswerNarrowing_None, false},

        // Other nodes.
        {"POST", "/modalities/([^/]+)/store", "send", ResourceSource_BodyResources,
         AnswerNarrowing_None, false},
        {"POST", "/peers/([^/]+)/store", "send", ResourceSource_BodyResources, AnswerNarrowing_None,
         false},
        {"POST", "/dicom-web/servers/([^/]+)/stow", "send", ResourceSource_BodyResources,
         AnswerNarrowing_None, false},
        {"POST", "/peer-accelerator/send", "send", ResourceSource_BodyResources,
         AnswerNarrowing_None, false},
        {"POST", "/modalities/([^/]+)/(echo|query|move)", "q-r-remote-modalities",
         ResourceSource_None, AnswerNarrowing_None, false},
        {"POST", "/dicom-web/servers/([^/]+)/(qido|retrieve)", "q-r-remote-modalities",
         ResourceSource_None, AnswerNarrowing_None, false},
        {"*", "/queries(/.*)?", "q-r-remote-modalities", ResourceSource_None, AnswerNarrowing_None,
         false},

        // The host's settings.
        {"GET|PUT", "/tools/log-level", "settings", ResourceSource_None, AnswerNarrowing_None,
         false},

        // Anything else: reading needs a known caller, changing needs every permission.
        {"GET", ".*", "", ResourceSource_None, AnswerNarrowing_None, false},
        {"*", ".*", "all", ResourceSource_None, AnswerNarrowing_None, false},
      };

      // Wraps both the rule's list and the method's name in bars, so that a name matches as a
      // whole and not as part of a longer one: "GET|POST" becomes "|GET|POST|", in which "|POST|"
      // is found and "|PUT|" is not. The names in the table must be spelled as EnumerationToString
      // spells them.
      bool MethodMatches(const char* methods, RestMethod method)
      {
        const std::string list = std::string("|") + methods + "|";
        // The star is a wildcard only when it is the whole list; inside a longer list such as
        // "GET|*" it would not stand for the other methods.
        return list == "|*|" ||
               list.find(std::string("|") + EnumerationToString(method) + "|") != std::string::npos;
      }
    }

    // Compiles each expression once, since building a regex for each request would be costly. A
    // malformed pattern in the table makes boost throw here, when the object is built, and not at
    // the first request that meets it.
    RouteRules::RouteRules()
    {
      for (const RouteRule& rule : kRules)
      {
        // The pointer stays valid because the table has static storage; the vector keeps the
        // table's order, on which Find depends.
        rules_.push_back(Compiled{&rule, boost::regex(rule.path, boost::regex::ECMAScript)});
      }
    }

    // The rule returned lives in the static table, so the reference may outlive this object. The
    // search changes no member, and its match results are local.
    const RouteRule& RouteRules::Find(std::vector<std::string>& groups,
                                      const RestRequest& request) const
    {
      for (const Compiled& compiled : rules_)
      {
        boost::smatch match;
        // The method is compared first, which spares the regex for rows of other methods.
        // regex_match needs the whole path to fit: DELETE /studies/abc/labels/x does not match the
        // row that deletes a resource, as that one ends after the identifier.
        if (MethodMatches(compiled.rule->methods, request.method) &&
            boost::regex_match(request.path, match, compiled.expression))
        {
          // Emptied only once a rule is found, so that groups left from an earlier request don't
          // mix with these.
          groups.clear();
          // Group 0 is the whole path and is left out: GET /studies/abc/archive gives "studies",
          // "abc", "archive". An optional group that took no part still gets its place, as an
          // empty string, so that the positions described with ResourceSource hold.
          for (size_t i = 1; i < match.size(); i++)
          {
            groups.push_back(match[static_cast<int>(i)].str());
          }
          return *compiled.rule;
        }
      }
      throw MorvaneException(ErrorCode_InternalError);  // unreachable: the last rule matches all
    }
  }
}
