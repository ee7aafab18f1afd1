#pragma once

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Network/DicomStoreScu.h"
#include "Network/RemoteModality.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Job types of the DICOM network, as "Type" of GET /jobs/{id} names them.
    extern const char* const kDicomStoreJobType;  // "DicomStore"
    extern const char* const kDicomMoveJobType;   // "DicomMove"

    // What a C-STORE to a modality sends, gathered before the work starts.
    struct StoreToModality
    {
      std::string modalityName;
      RemoteModality modality;
      std::string callingAet;
      unsigned int timeoutSeconds = 5;
      std::vector<StoreFile> files;
      std::vector<std::string> instanceIds;  // the archive's, one per file
      std::string moveOriginatorAet;         // "" unless the store serves another node's C-MOVE
      unsigned int moveOriginatorId = 0;
    };

    // Sends every file over one association, the progress advancing per instance. Content:
    // {"Modality", "RemoteAet", "InstancesCount", "InstancesCompleted", "InstancesFailed",
    // "FailedInstances" (archive identifiers)}. Any refused instance makes the job fail after
    // the others were tried, with the first reason.
    JobWork MakeStoreToModalityWork(const StoreToModality& store);

    // What a C-MOVE asks of a modality: one identifier per resource.
    struct MoveFromModality
    {
      std::string modalityName;
      RemoteModality modality;
      std::string callingAet;
      std::string targetAet;
      unsigned int timeoutSeconds = 5;
      ResourceLevel level = ResourceLevel_Study;
      std::vector<std::shared_ptr<DcmDataset>> identifiers;
    };

    // One C-MOVE per identifier, one after the other. Content: {"Modality", "RemoteAet",
    // "TargetAet", "Level", "ResourcesCount", "InstancesCompleted", "InstancesFailed",
    // "InstancesWarning"}.
    JobWork MakeMoveFromModalityWork(const MoveFromModality& move);

    // The information models of the outgoing queries: patient root for the patient level,
    // study root for the others.
    const char* GetFindModel(ResourceLevel level);
    const char* GetMoveModel(ResourceLevel level);
  }
}
