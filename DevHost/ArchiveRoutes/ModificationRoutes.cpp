/*
 * Registers the POST routes that modify, anonymize or merge resources and that create an instance
 * in a study. Modify, anonymize and merge first check the body and look up the resource named in
 * the URL, then pass a closure to RunOrQueueJob, which runs it at once or as a job. Creating an
 * instance takes no such choice and finishes within the request. The closures hold the archive by
 * reference, so it must outlive queued jobs as well as the handlers.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Archive/ResourceModifier.h"
#include "ArchiveRoutes/JobAnswer.h"
#include "ArchiveRoutes/RouteHelpers.h"
#include "MorvaneException.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      void Modify(Archive& archive, JobEngine& jobs, RestAnswer& answer, const RestRequest& request,
                  bool anonymize)
      {
        const ResourceLevel level = LevelOfSegment(request.groups[0]);
        const std::string id = request.groups[1];
        const Json::Value body = ParseJsonBody(request);

        // Shared, because a queued job runs after this function has returned and copies of the
        // closure must reach the same modification.
        auto modification = std::make_shared<DicomModification>();
        // Parsed here rather than in the closure, so that a bad body fails this request even when
        // a job was asked for.
        ParseModification(*modification, body, level, anonymize);
        // The source is kept unless the body says otherwise; the merge route below has the
        // opposite default.
        const bool keepSource = GetBoolMember(body, "KeepSource", true);
        const bool keepLabels = GetBoolMember(body, "KeepLabels", false);

        Json::Value ignored;
        archive.GetResource(ignored, level, id, {});  // unknown resource: 404 now, not a failed job

        RunOrQueueJob(
          answer, jobs, GetBoolMember(body, "Synchronous", true), "ResourceModification",
          [&archive, level, id, modification, keepSource, keepLabels](Json::Value& content,
                                                                      JobContext& context) {
            ModifyResource(content, archive, level, id, *modification, keepSource, keepLabels,
                           [&context](unsigned int percent) { context.SetProgress(percent); });
          });
      }
    }

    void RegisterModificationRoutes(RestRouter& router, Archive& archive, JobEngine& jobs)
    {
      router.RegisterPost("/(patients|studies|series)/([^/]+)/modify",
                          [&archive, &jobs](RestAnswer& answer, const RestRequest& request) {
                            Modify(archive, jobs, answer, request, false);
                          });

      router.RegisterPost("/(patients|studies|series)/([^/]+)/anonymize",
                          [&archive, &jobs](RestAnswer& answer, const RestRequest& request) {
                            Modify(archive, jobs, answer, request, true);
                          });

      router.RegisterPost("/studies/([^/]+)/merge", [&archive, &jobs](RestAnswer& answer,
                                                                      const RestRequest& request) {
        // This pattern has a single group, so the identifier is group 0, not group 1 as in the two
        // routes above.
        const std::string target = request.groups[0];
        const Json::Value body = ParseJsonBody(request);
        const std::vector<std::string> resources = GetIdentifierList(body, "Resources");
        const bool keepSource = GetBoolMember(body, "KeepSource", false);
        if (resources.empty())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"Resources\" must name at least one series or study", false);
        }
        Json::Value ignored;
        // Checks the target before a job is queued. The listed resources are not looked up here,
        // so an unknown one surfaces only when the merge runs.
        archive.GetResource(ignored, ResourceLevel_Study, target, {});

        RunOrQueueJob(
          answer, jobs, GetBoolMember(body, "Synchronous", true), "MergeStudy",
          [&archive, target, resources, keepSource](Json::Value& content, JobContext& context) {
            MergeIntoStudy(content, archive, target, resources, keepSource,
                           [&context](unsigned int percent) { context.SetProgress(percent); });
          });
      });

      router.RegisterPost("/tools/create-dicom", [&archive](RestAnswer& answer,
                                                            const RestRequest& request) {
        const Json::Value body = ParseJsonBody(request);
        // isObject() must come first, because jsoncpp raises an error when isMember() is called on
        // an array or a string.
        if (!body.isObject() || !body.isMember("Parent") || !body["Parent"].isString())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"Parent\" must name the study of the new instance", false);
        }
        if (!body.isMember("Content") || !body["Content"].isString())
        {
          throw MorvaneException(ErrorCode_ImageNotInContent,
                                 "\"Content\" must hold the data URL of the document", false);
        }
        ResourceLevel level;
        // `level` is read only after a successful lookup. The identifier of a series or patient is
        // refused in the same way as an unknown one.
        if (!archive.LookupLevel(level, body["Parent"].asString()) || level != ResourceLevel_Study)
        {
          throw MorvaneException(ErrorCode_InexistentParent,
                                 "No study with identifier \"" + body["Parent"].asString() + "\"",
                                 false);
        }
        Json::Value result;
        // Without "Tags" a null value is passed, so the callee has to accept null as well as what
        // the body holds.
        CreateInstanceInStudy(result, archive, body["Parent"].asString(),
                              body["Content"].asString(),
                              body.isMember("Tags") ? body["Tags"] : Json::Value());
        answer.SetJson(result);
      });
    }
  }
}
