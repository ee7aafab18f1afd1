/*
 * Serves the POST routes /query, /move and /store under /modalities/{name}. A query runs its
 * C-FIND inside the request, converts the answers to JSON and keeps them in services.queries, so
 * the client gets back only an identifier and a path. A move or a store gathers all it needs into
 * a plain struct, then hands the resulting work to RunOrQueueJob, so a bad body is refused before
 * a job exists. PrepareMove stands outside the anonymous namespace because it is shared through
 * the headers. Bad input is thrown as ErrorCode_BadRequest.
 */
#include "DicomServices/DicomServicesRoutes.h"

#include "DicomServices/ArchiveQuery.h"
#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/StoreRequest.h"

#include "ArchiveRoutes/JobAnswer.h"
#include "ArchiveRoutes/RouteHelpers.h"
#include "Dicom/DicomToJson.h"
#include "Dicom/ParsedDicomFile.h"
#include "Network/DicomScu.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Indexed by ResourceLevel, so the order must follow that enumeration; PrepareMove also
      // walks it from the top level down to the requested one.
      const DcmTagKey kUniqueKeys[] = {DCM_PatientID, DCM_StudyInstanceUID, DCM_SeriesInstanceUID,
                                       DCM_SOPInstanceUID};

      // Being noreturn, it lets callers go on after a failed check without a return of their own,
      // as ReadLevel does with its otherwise unset level.
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, why, false);
      }

      // The body must already be known to be an object, which Query and Move check first. The
      // conditions are ordered so that asString runs on a text only.
      ResourceLevel ReadLevel(const Json::Value& body)
      {
        ResourceLevel level;
        if (!body.isMember("Level") || !body["Level"].isString() ||
            !LookupLevel(level, body["Level"].asString()))
        {
          Refuse("\"Level\" must be one of \"Patient\", \"Study\", \"Series\", \"Instance\"");
        }
        return level;
      }

      bool IsAscii(const std::string& text)
      {
        for (char c : text)
        {
          // Where char is signed, the bytes of a UTF-8 "é" (0xC3 0xA9) are negative and would pass
          // as ASCII without the cast.
          if (static_cast<unsigned char>(c) >= 0x80)
          {
            return false;
          }
        }
        return true;
      }

      DcmTagKey ReadTag(const std::string& name)
      {
        DcmTagKey tag;
        if (!ParseTagName(tag, name))
        {
          Refuse("Unknown tag \"" + name + "\"");
        }
        return tag;
      }

      // The C-FIND identifier of a query route's body.
      void BuildQueryIdentifier(DcmDataset& identifier, ResourceLevel level,
                                const Json::Value& query)
      {
        identifier.putAndInsertString(DCM_QueryRetrieveLevel, GetQueryLevelText(level));
        bool ascii = true;
        for (const std::string& name : query.getMemberNames())
        {
          if (!query[name].isString())
          {
            Refuse("The value of \"" + name + "\" in \"Query\" must be a text");
          }
          const std::string value = query[name].asString();
          // Once one value has failed the test the flag stays false, whatever the later values
          // hold.
          ascii = ascii && IsAscii(value);
          const DcmTagKey tag = ReadTag(name);
          if (value.empty())
          {
            // An empty key is universal matching in C-FIND: it restricts nothing and asks the
            // modality to return the attribute.
            identifier.insertEmptyElement(tag);
          }
          else
          {
            PutElementText(identifier, tag, value);
          }
        }
        // The answers carry the level's unique key, which the application takes as their identity.
        if (!identifier.tagExists(kUniqueKeys[level]))
        {
          identifier.insertEmptyElement(kUniqueKeys[level]);
        }
        if (!ascii)
        {
          // ISO_IR 192 is UTF-8, the encoding of the texts taken from the JSON body. It is
          // declared only when a value needs it, so a plain ASCII query carries no character set
          // added here.
          identifier.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
        }
      }

      // Synchronous throughout: the request waits for the modality's answers, and nothing is
      // stored if any step throws.
      void Query(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const std::string name = request.groups[0];
        const RemoteModality& modality = services.directory->GetModalityAddress(name);
        const Json::Value body = ParseJsonBody(request);
        if (!body.isObject())
        {
          Refuse("The body must be a JSON object with \"Level\" and \"Query\"");
        }
        const ResourceLevel level = ReadLevel(body);
        // Without "Query" the identifier holds just the level and its empty unique key, which
        // matches everything at that level.
        const Json::Value query =
          body.isMember("Query") ? body["Query"] : Json::Value(Json::objectValue);
        if (!query.isObject())
        {
          Refuse("\"Query\" must be an object of tag names to texts");
        }

        DcmDataset identifier;
        BuildQueryIdentifier(identifier, level, query);
        std::vector<std::unique_ptr<DcmDataset>> answers;
        FindOnModality(answers, services.settings.aet, modality,
                       services.settings.scuTimeoutSeconds, GetFindModel(level), identifier);

        std::shared_ptr<StoredQuery> stored(new StoredQuery);
        stored->modalityName = name;
        stored->level = level;
        stored->query = query;
        for (std::unique_ptr<DcmDataset>& dataset : answers)
        {
          // With OFFalse the DcmFileFormat adopts the dataset instead of copying it, hence the
          // release() from the unique_ptr: a single owner remains.
          ParsedDicomFile file(
            std::unique_ptr<DcmFileFormat>(new DcmFileFormat(dataset.release(), OFFalse)));
          // Must come before the two conversions, which read the texts of the dataset into JSON.
          file.ConvertToUtf8();
          QueryAnswer converted;
          ConvertToTagsTree(converted.tags, file.GetDataset());
          ConvertToSimplifiedTags(converted.simplified, file.GetDataset());
          stored->answers.push_back(converted);
        }
        // The query is complete at this point; the registry takes it as a pointer to const, and
        // readers may share it from then on.
        const std::string id = services.queries.Add(stored);
        Json::Value result;
        result["ID"] = id;
        result["Path"] = "/queries/" + id;
        answer.SetJson(result);
      }

      void Move(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const std::string name = request.groups[0];
        services.directory->GetModalityAddress(name);  // 404 first for an unknown modality
        const Json::Value body = ParseJsonBody(request);
        if (!body.isObject())
        {
          Refuse("The body must be a JSON object with \"Level\" and \"Resources\"");
        }
        const ResourceLevel level = ReadLevel(body);
        // By default the modality is asked to send the instances to this host itself.
        std::string target = services.settings.aet;
        if (body.isMember("TargetAet"))
        {
          if (!body["TargetAet"].isString() || body["TargetAet"].asString().empty())
          {
            Refuse("\"TargetAet\" must be a non-empty text");
          }
          target = body["TargetAet"].asString();
        }
        if (!body.isMember("Resources"))
        {
          Refuse("\"Resources\" must be a list of objects of UIDs");
        }
        const MoveFromModality move = PrepareMove(services, name, level, body["Resources"], target);
        // The move waits for its result unless the body sets "Synchronous" to false.
        RunOrQueueJob(answer, services.jobs, GetBoolMember(body, "Synchronous", true),
                      kDicomMoveJobType, MakeMoveFromModalityWork(move));
      }

      // The modality is looked up before the body is read, so an unknown name is reported ahead of
      // any mistake in the body.
      void Store(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const std::string name = request.groups[0];
        StoreToModality store;
        store.modalityName = name;
        store.modality = services.directory->GetModalityAddress(name);
        store.callingAet = services.settings.aet;
        store.timeoutSeconds = services.settings.scuTimeoutSeconds;
        const StoreRequest body = ReadStoreRequest(request, StoreRequestForm_Modality);
        store.moveOriginatorAet = body.moveOriginatorAet;
        store.moveOriginatorId = body.moveOriginatorId;
        // Fills both lists together, one archive identifier per file, while the request is still
        // being handled: a failure here is answered directly and leaves no job behind.
        CollectStoreFiles(store.files, store.instanceIds, services.archive, body.resources);
        RunOrQueueJob(answer, services.jobs, body.synchronous, kDicomStoreJobType,
                      MakeStoreToModalityWork(store));
      }
    }

    // Turns the posted resources into one C-MOVE identifier each. A single bad resource refuses
    // the whole move, since the exception discards the identifiers already built.
    MoveFromModality PrepareMove(DicomServices& services, const std::string& modalityName,
                                 ResourceLevel level, const Json::Value& resources,
                                 const std::string& targetAet)
    {
      MoveFromModality move;
      move.modalityName = modalityName;
      move.modality = services.directory->GetModalityAddress(modalityName);
      move.callingAet = services.settings.aet;
      move.targetAet = targetAet;
      move.timeoutSeconds = services.settings.scuTimeoutSeconds;
      move.level = level;
      if (!resources.isArray() || resources.empty())
      {
        Refuse("\"Resources\" must be a non-empty list of objects of UIDs");
      }
      // The study-root model has no patient keys; the patient-root model names the patient.
      const int first = (level == ResourceLevel_Patient) ? 0 : 1;
      for (const Json::Value& resource : resources)
      {
        if (!resource.isObject())
        {
          Refuse("Each of \"Resources\" must be an object of UIDs");
        }
        // Each resource gets a dataset of its own; the shared pointer lets copies of the
        // MoveFromModality refer to the same one.
        std::shared_ptr<DcmDataset> identifier(new DcmDataset);
        identifier->putAndInsertString(DCM_QueryRetrieveLevel, GetQueryLevelText(level));
        // For a series, level 2, the loop covers 1 and 2: StudyInstanceUID and SeriesInstanceUID
        // are read, and a PatientID in the resource is ignored. For a patient it covers PatientID
        // alone.
        for (int i = first; i <= static_cast<int>(level); i++)
        {
          const std::string keyword = GetTagKeyword(kUniqueKeys[i]);
          if (resource.isMember(keyword))
          {
            if (!resource[keyword].isString())
            {
              Refuse("\"" + keyword + "\" must be a text");
            }
            PutElementText(*identifier, kUniqueKeys[i], resource[keyword].asString());
          }
        }
        // Keys of the levels above are optional and are passed on when given; only the key of the
        // requested level is mandatory.
        if (!identifier->tagExists(kUniqueKeys[level]))
        {
          Refuse("Each resource of a " + std::string(GetLevelName(level)) + " move needs its " +
                 GetTagKeyword(kUniqueKeys[level]));
        }
        move.identifiers.push_back(identifier);
      }
      return move;
    }

    // The handlers keep a pointer to the services, which must therefore outlive the router. The
    // pattern's single group, a name without slashes, arrives as request.groups[0].
    void RegisterModalityRoutes(RestRouter& router, DicomServices& services)
    {
      DicomServices* shared = &services;
      router.RegisterPost("/modalities/([^/]+)/query",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            Query(*shared, answer, request);
                          });
      router.RegisterPost("/modalities/([^/]+)/move",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            Move(*shared, answer, request);
                          });
      router.RegisterPost("/modalities/([^/]+)/store",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            Store(*shared, answer, request);
                          });
    }
  }
}
