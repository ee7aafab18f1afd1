/*
 * Registers the GET routes that answer JSON about stored resources: lists, single records,
 * relatives, tags, metadata, statistics and attachments. Two tables drive the routes between
 * levels, and the others take the level from the first URL segment. Most handlers pass the level
 * and identifier to the archive and answer what it returns, while AnswerTags opens the instance's
 * file itself. The handlers hold the archive by reference, so it must outlive them.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "ArchiveRoutes/RouteHelpers.h"
#include "Dicom/DicomToJson.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcmetinf.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Gives two groups, the level's segment as group 0 and the identifier as group 1. Routes
      // append their suffix to it, which must not add a group before these.
      const char* const kAnyLevel = "/(patients|studies|series|instances)/([^/]+)";

      // One route between two levels: `level` is that of the identifier in the URL, `related` that
      // of the resources in the answer.
      struct Relation
      {
        const char* path;  // regular expression with the identifier as group 1
        ResourceLevel level;
        ResourceLevel related;
      };

      // Holds each pair of a level and one below it: three for patients, two for studies and one
      // for series. The plural endings go with answers that can hold several resources.
      const Relation kDescendants[] = {
        {"/patients/([^/]+)/studies", ResourceLevel_Patient, ResourceLevel_Study},
        {"/patients/([^/]+)/series", ResourceLevel_Patient, ResourceLevel_Series},
        {"/patients/([^/]+)/instances", ResourceLevel_Patient, ResourceLevel_Instance},
        {"/studies/([^/]+)/series", ResourceLevel_Study, ResourceLevel_Series},
        {"/studies/([^/]+)/instances", ResourceLevel_Study, ResourceLevel_Instance},
        {"/series/([^/]+)/instances", ResourceLevel_Series, ResourceLevel_Instance},
      };

      // The same pairs read upwards. The endings are singular because a resource has one ancestor
      // at each higher level.
      const Relation kAncestors[] = {
        {"/studies/([^/]+)/patient", ResourceLevel_Study, ResourceLevel_Patient},
        {"/series/([^/]+)/patient", ResourceLevel_Series, ResourceLevel_Patient},
        {"/series/([^/]+)/study", ResourceLevel_Series, ResourceLevel_Study},
        {"/instances/([^/]+)/patient", ResourceLevel_Instance, ResourceLevel_Patient},
        {"/instances/([^/]+)/study", ResourceLevel_Instance, ResourceLevel_Study},
        {"/instances/([^/]+)/series", ResourceLevel_Instance, ResourceLevel_Series},
      };

      // Answers the tags of one instance, read from its file rather than from the index. `header`
      // selects the file's meta information instead of its dataset, and `simplify` the simplified
      // form instead of the tag tree.
      void AnswerTags(Archive& archive, RestAnswer& answer, const std::string& id, bool simplify,
                      bool header)
      {
        ParsedDicomFile file = ParsedDicomFile::FromFile(archive.GetInstancePath(id));
        // The conversion has to happen before the dataset is read below. It is skipped for the
        // header, whose route does not use the dataset.
        if (!header)
        {
          file.ConvertToUtf8();
        }
        // The casts give both branches the common base type, so that the condition yields a
        // reference and not a copy. It refers into `file`, which must stay alive until the tags
        // are converted.
        DcmItem& item = header ? static_cast<DcmItem&>(file.GetMetaInfo())
                               : static_cast<DcmItem&>(file.GetDataset());
        Json::Value tags;
        if (simplify)
        {
          ConvertToSimplifiedTags(tags, item);
        }
        else
        {
          ConvertToTagsTree(tags, item);
        }
        answer.SetJson(tags);
      }
    }

    void RegisterResourceRoutes(RestRouter& router, Archive& archive)
    {
      for (const Relation& relation : kDescendants)
      {
        router.RegisterGet(relation.path,
                           [&archive, relation](RestAnswer& answer, const RestRequest& request) {
                             Json::Value result;
                             // The table's patterns have one group, so the identifier is group 0
                             // here, unlike in the routes built on kAnyLevel.
                             archive.GetDescendants(result, relation.level, request.groups[0],
                                                    relation.related, GetRequestedTags(request));
                             answer.SetJson(result);
                           });
      }

      for (const Relation& relation : kAncestors)
      {
        router.RegisterGet(
          relation.path, [&archive, relation](RestAnswer& answer, const RestRequest& request) {
            Json::Value result;
            archive.GetAncestor(result, relation.level, request.groups[0], relation.related);
            answer.SetJson(result);
          });
      }

      router.RegisterGet("/instances/([^/]+)/tags", [&archive](RestAnswer& answer,
                                                               const RestRequest& request) {
        // The argument's presence is what is asked for, in contrast to the next route, which fixes
        // the simplified form.
        AnswerTags(archive, answer, request.groups[0], HasGetArgument(request, "simplify"), false);
      });

      router.RegisterGet("/instances/([^/]+)/simplified-tags",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           AnswerTags(archive, answer, request.groups[0], true, false);
                         });

      router.RegisterGet(
        "/instances/([^/]+)/header", [&archive](RestAnswer& answer, const RestRequest& request) {
          // The final true selects the meta information; "simplify" works as it does for /tags.
          AnswerTags(archive, answer, request.groups[0], HasGetArgument(request, "simplify"), true);
        });

      // kAnyLevel is a plain pointer, so it has to become a std::string before a suffix can be
      // added.
      router.RegisterGet(std::string(kAnyLevel) + "/metadata",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           const ResourceLevel level = LevelOfSegment(request.groups[0]);
                           const bool expand = HasGetArgument(request, "expand");
                           Json::Value result;
                           // Instances are the one level whose metadata is fetched; the other
                           // levels answer an empty container once the resource is known to exist.
                           if (level == ResourceLevel_Instance)
                           {
                             archive.GetMetadata(result, request.groups[1], expand);
                           }
                           else
                           {
                             archive.GetResource(result, level, request.groups[1],
                                                 {});  // 404 for an unknown resource
                             // Replaces the record fetched for the check. The shape matches the
                             // request: an empty object with "expand", otherwise an empty array.
                             result = expand ? Json::Value(Json::objectValue)
                                             : Json::Value(Json::arrayValue);
                           }
                           answer.SetJson(result);
                         });

      router.RegisterGet(std::string(kAnyLevel) + "/statistics",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           Json::Value result;
                           archive.GetResourceStatistics(result, LevelOfSegment(request.groups[0]),
                                                         request.groups[1]);
                           answer.SetJson(result);
                         });

      router.RegisterGet(std::string(kAnyLevel) + "/attachments",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           const ResourceLevel level = LevelOfSegment(request.groups[0]);
                           const bool expand = HasGetArgument(request, "expand");
                           Json::Value record;
                           // Serves two purposes: it rejects an unknown resource at any level, and
                           // for an instance it supplies the size and UUID used below.
                           archive.GetResource(record, level, request.groups[1], {});
                           // Patients, studies and series keep this empty container as their
                           // answer, since the one attachment listed belongs to instances.
                           Json::Value result = expand ? Json::Value(Json::objectValue)
                                                       : Json::Value(Json::arrayValue);
                           if (level == ResourceLevel_Instance)
                           {
                             if (expand)
                             {
                               Json::Value dicom;
                               dicom["ContentType"] = "application/dicom";
                               dicom["Size"] = record["FileSize"];
                               // Equal to "Size" because the file is reported as uncompressed.
                               dicom["UncompressedSize"] = record["FileSize"];
                               dicom["CompressionType"] = "None";
                               dicom["Uuid"] = record["FileUuid"];
                               result["dicom"] = dicom;
                             }
                             else
                             {
                               // Without "expand" the answer for an instance is the list of
                               // attachment names, ["dicom"].
                               result.append("dicom");
                             }
                           }
                           answer.SetJson(result);
                         });

      router.RegisterGet(kAnyLevel, [&archive](RestAnswer& answer, const RestRequest& request) {
        Json::Value result;
        // The requested tags go along with the lookup, whereas the routes that only check
        // existence pass an empty list.
        archive.GetResource(result, LevelOfSegment(request.groups[0]), request.groups[1],
                            GetRequestedTags(request));
        answer.SetJson(result);
      });

      router.RegisterGet("/(patients|studies|series|instances)",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           // Only the level and the expand flag are set, and the request's other
                           // arguments are not read, so the rest of the search keeps the defaults
                           // of FindRequest.
                           FindRequest find;
                           find.level = LevelOfSegment(request.groups[0]);
                           find.expand = HasGetArgument(request, "expand");
                           Json::Value result;
                           archive.Find(result, find);
                           answer.SetJson(result);
                         });
    }
  }
}
