/*
 * Builds the work of the two background jobs that talk to a remote modality: sending files to it
 * with C-STORE and asking it to send instances elsewhere with C-MOVE. Each factory returns a
 * function that the job engine runs later, with its parameters captured by value so that they
 * outlive the request that created them. While running, the work writes its results into the job's
 * content and reports a percentage. An exception leaving it comes after the counts were recorded.
 */
#include "DicomServices/ModalityJobs.h"

#include "DicomServices/ArchiveQuery.h"

#include "Jobs/StoreJobTally.h"
#include "Network/DicomScu.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    const char* const kDicomStoreJobType = "DicomStore";
    const char* const kDicomMoveJobType = "DicomMove";

    // The study-root model has no patient level, so a patient query needs the patient-root one.
    // GetMoveModel chooses the same way.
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
        // Set up before the early return and the connection, so that the tally covers each way
        // out. Its indexes are those of store.files, which instanceIds must follow.
        StoreJobTally tally(content, store.instanceIds);
        if (store.files.empty())
        {
          return;
        }

        std::unique_ptr<DicomStoreScu> scu;
        try
        {
          scu.reset(new DicomStoreScu(store.callingAet, store.modality, store.timeoutSeconds,
                                      store.files, store.moveOriginatorAet,
                                      store.moveOriginatorId));
        }
        catch (...)
        {
          // Without an association, every instance failed.
          tally.FailFrom(0);
          throw;
        }
        for (size_t i = 0; i < store.files.size(); i++)
        {
          std::string failure;
          try
          {
            // Two kinds of failure: a returned text concerns this instance only and the loop goes
            // on, an exception ends the whole job.
            failure = scu->Send(store.files[i]);
          }
          catch (MorvaneException&)
          {
            // The association is gone: what was not sent failed with it.
            tally.FailFrom(i);
            throw;
          }
          if (failure.empty())
          {
            tally.AddStored();
          }
          else
          {
            tally.AddFailed(i, store.files[i].sopInstanceUid + ": " + failure);
          }
          // A failed instance counts as progress too: with three files the steps are 33, 66 and
          // 100.
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / store.files.size()));
        }
        // The association is finished before failures are raised, so refused instances do not keep
        // it from closing in order.
        scu->Finish();
        tally.ThrowIfFailed(scu->Describe() + " failed: ", "");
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
          // Each identifier has an equal share of the percentage, filled by its own
          // sub-operations. With four identifiers, the second (i = 1) at 5 done and 5 remaining
          // gives (1 + 0.5) * 100 / 4 = 37. The total is zero until the peer reports counts, hence
          // the guard.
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
            // Adds what this identifier had reached to the totals of the earlier ones, as the
            // additions after the call are skipped.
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
        // Reached when no move threw; failed sub-operations show up in these counts. Without
        // identifiers all three are zero.
        content["InstancesCompleted"] = completed;
        content["InstancesFailed"] = failed;
        content["InstancesWarning"] = warning;
      };
    }
  }
}
