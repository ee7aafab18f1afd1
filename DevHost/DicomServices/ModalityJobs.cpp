#include "DicomServices/ModalityJobs.h"

#include "DicomServices/ArchiveQuery.h"

#include "Network/DicomScu.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcuid.h>

namespace Morvane
{
  namespace DevHost
  {
    const char* const kDicomStoreJobType = "DicomStore";
    const char* const kDicomMoveJobType = "DicomMove";

    const char* GetFindModel(ResourceLevel level)
    {
      return level == ResourceLevel_Patient ? UID_FINDPatientRootQueryRetrieveInformationModel
                                            : UID_FINDStudyRootQueryRetrieveInformationModel;
    }

    const char* GetMoveModel(ResourceLevel level)
    {
      return level == ResourceLevel_Patient ? UID_MOVEPatientRootQueryRetrieveInformationModel
                                            : UID_MOVEStudyRootQueryRetrieveInformationModel;
    }

    JobWork MakeStoreToModalityWork(const StoreToModality& store)
    {
      return [store](Json::Value& content, JobContext& context) {
        content["Modality"] = store.modalityName;
        content["RemoteAet"] = store.modality.aet;
        content["InstancesCount"] = static_cast<Json::UInt64>(store.files.size());
        content["InstancesCompleted"] = 0;
        content["InstancesFailed"] = 0;
        content["FailedInstances"] = Json::arrayValue;
        if (store.files.empty())
        {
          return;
        }

        // Until the association is open, every instance counts as failed.
        content["InstancesFailed"] = static_cast<Json::UInt64>(store.files.size());
        for (const std::string& id : store.instanceIds)
        {
          content["FailedInstances"].append(id);
        }
        DicomStoreScu scu(store.callingAet, store.modality, store.timeoutSeconds, store.files,
                          store.moveOriginatorAet, store.moveOriginatorId);
        content["InstancesFailed"] = 0;
        content["FailedInstances"] = Json::arrayValue;
        unsigned int completed = 0, failed = 0;
        std::string firstFailure;
        for (size_t i = 0; i < store.files.size(); i++)
        {
          std::string failure;
          try
          {
            failure = scu.Send(store.files[i]);
          }
          catch (MorvaneException&)
          {
            // The association is gone: what was not sent failed with it.
            content["InstancesCompleted"] = completed;
            content["InstancesFailed"] = static_cast<Json::UInt64>(store.files.size() - completed);
            for (size_t j = i; j < store.files.size(); j++)
            {
              content["FailedInstances"].append(store.instanceIds[j]);
            }
            throw;
          }
          if (failure.empty())
          {
            completed++;
          }
          else
          {
            failed++;
            content["FailedInstances"].append(store.instanceIds[i]);
            if (firstFailure.empty())
            {
              firstFailure = store.files[i].sopInstanceUid + ": " + failure;
            }
          }
          content["InstancesCompleted"] = completed;
          content["InstancesFailed"] = failed;
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / store.files.size()));
        }
        scu.Finish();
        if (failed > 0)
        {
          throw MorvaneException(ErrorCode_NetworkProtocol,
                                 scu.Describe() + " failed: " + std::to_string(failed) + " of " +
                                   std::to_string(store.files.size()) +
                                   " instances were not stored (" + firstFailure + ")",
                                 false);
        }
      };
    }

    JobWork MakeMoveFromModalityWork(const MoveFromModality& move)
    {
      return [move](Json::Value& content, JobContext& context) {
        content["Modality"] = move.modalityName;
        content["RemoteAet"] = move.modality.aet;
        content["TargetAet"] = move.targetAet;
        content["Level"] = GetLevelName(move.level);
        content["ResourcesCount"] = static_cast<Json::UInt64>(move.identifiers.size());
        unsigned int completed = 0, failed = 0, warning = 0;
        const size_t count = move.identifiers.size();
        for (size_t i = 0; i < count; i++)
        {
          MoveCounts counts;
          const auto progress = [&](const MoveCounts& now) {
            const unsigned int done = now.completed + now.failed + now.warning;
            const unsigned int total = done + now.remaining;
            const double within = total == 0 ? 0.0 : static_cast<double>(done) / total;
            context.SetProgress(static_cast<unsigned int>((static_cast<double>(i) + within) * 100 /
                                                          static_cast<double>(count)));
          };
          try
          {
            MoveOnModality(counts, move.callingAet, move.modality, move.timeoutSeconds,
                           GetMoveModel(move.level), *move.identifiers[i], move.targetAet,
                           progress);
          }
          catch (MorvaneException&)
          {
            content["InstancesCompleted"] = completed + counts.completed;
            content["InstancesFailed"] = failed + counts.failed;
            content["InstancesWarning"] = warning + counts.warning;
            throw;
          }
          completed += counts.completed;
          failed += counts.failed;
          warning += counts.warning;
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / count));
        }
        content["InstancesCompleted"] = completed;
        content["InstancesFailed"] = failed;
        content["InstancesWarning"] = warning;
      };
    }
  }
}
