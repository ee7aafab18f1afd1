/*
 * Maps HTTP requests for deleting resources and for editing or listing labels onto calls of the
 * archive. The handlers keep no state of their own: they capture the archive by reference, so it
 * must outlive the router. Path parts arrive in request.groups in the order of the parentheses in
 * the expression, which ties the indices used in a handler to its pattern.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "ArchiveRoutes/RouteHelpers.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    void RegisterDeletionAndLabelRoutes(RestRouter& router, Archive& archive)
    {
      // The first group can only be one of the four listed words, so LevelOfSegment is given no
      // other text; the second needs at least one character and stops at a slash.
      router.RegisterDelete("/(patients|studies|series|instances)/([^/]+)",
                            [&archive](RestAnswer& answer, const RestRequest& request) {
                              Json::Value result;
                              archive.Delete(result, LevelOfSegment(request.groups[0]),
                                             request.groups[1]);
                              answer.SetJson(result);
                            });

      // Every identifier is checked before anything is deleted; one that a previous deletion of
      // the same request already removed (a study after its patient) is simply skipped.
      router.RegisterPost("/tools/bulk-delete", [&archive](RestAnswer& answer,
                                                           const RestRequest& request) {
        const std::vector<std::string> ids = GetIdentifierList(ParseJsonBody(request), "Resources");
        std::vector<ResourceLevel> levels;
        for (const std::string& id : ids)
        {
          ResourceLevel level;
          if (!archive.LookupLevel(level, id))
          {
            throw MorvaneException(ErrorCode_UnknownResource,
                                   "No resource with identifier \"" + id + "\"", false);
          }
          levels.push_back(level);
        }
        for (size_t i = 0; i < ids.size(); i++)
        {
          ResourceLevel level;
          // The lookup is repeated because the list may also hold an identifier twice: both
          // entries pass the first loop, the first is deleted here and the second finds nothing.
          // `level` only receives the result of this lookup; the level found by the first loop is
          // the one passed to Delete.
          if (archive.LookupLevel(level, ids[i]))
          {
            Json::Value ignored;
            archive.Delete(ignored, levels[i], ids[i]);
          }
        }
        answer.SetJson(Json::objectValue);
      });

      router.RegisterGet("/studies/([^/]+)/labels",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           std::vector<std::string> labels;
                           archive.GetLabels(labels, request.groups[0]);
                           // Starting from an array value makes a study without labels answer []
                           // and not null.
                           Json::Value result = Json::arrayValue;
                           for (const std::string& label : labels)
                           {
                             result.append(label);
                           }
                           answer.SetJson(result);
                         });

      router.RegisterPut("/studies/([^/]+)/labels/([^/]+)",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           archive.AddLabel(request.groups[0], request.groups[1]);
                           answer.SetBody("", "text/plain");
                         });

      router.RegisterDelete("/studies/([^/]+)/labels/([^/]+)",
                            [&archive](RestAnswer& answer, const RestRequest& request) {
                              archive.RemoveLabel(request.groups[0], request.groups[1]);
                              answer.SetBody("", "text/plain");
                            });

      router.RegisterGet("/tools/labels", [&archive](RestAnswer& answer, const RestRequest&) {
        std::vector<std::string> labels;
        archive.GetAllLabels(labels);
        Json::Value result = Json::arrayValue;
        for (const std::string& label : labels)
        {
          result.append(label);
        }
        answer.SetJson(result);
      });
    }
  }
}
