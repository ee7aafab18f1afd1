#pragma once

#include "DicomWeb/DicomWebClientRequests.h"

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Network/DicomStoreScu.h"

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Job types, as "Type" of GET /jobs/{id} names them.
    extern const char* const kDicomWebRetrieveJobType;  // "DicomWebRetrieve"
    extern const char* const kDicomWebStowJobType;      // "DicomWebStow"

    // A WADO-RS retrieval: each path ("studies/{uid}", ".../series/{uid}",
    // ".../instances/{uid}", UIDs checked) is fetched in turn as
    // multipart/related; type="application/dicom" in the server's own transfer syntax, and each
    // part is stored as it arrives (written to a temporary file, then stored byte for byte), so
    // that memory does not grow with the size of the study.
    struct RetrieveFromDicomWeb
    {
      DicomWebTarget target;
      std::vector<std::string> paths;
    };

    // Content: {"Server", "ResourcesCount", "ResourcesCompleted", "InstancesCount" (parts
    // stored), "InstancesFailed" (parts that are not DICOM), "ReceivedBytes", "Instances" (the
    // archive's identifiers of what was stored, once each)}; the progress advances per resource.
    // A server that cannot be reached or refuses the credentials ends the job at once saying so;
    // a resource it does not have, an answer that is not multipart or is cut, or a part that
    // cannot be stored makes it fail after the other resources were tried.
    JobWork MakeRetrieveFromDicomWebWork(const RetrieveFromDicomWeb& retrieve, Archive& archive);

    // A STOW-RS: the files are posted to {Url}studies as multipart/related;
    // type="application/dicom", in batches each streamed from the files (chunked), never held
    // whole in memory.
    struct StowToDicomWeb
    {
      DicomWebTarget target;
      std::vector<StoreFile> files;
      std::vector<std::string> instanceIds;  // the archive's, one per file
    };

    // Content: {"Server", "InstancesCount", "InstancesCompleted", "InstancesFailed",
    // "FailedInstances" (archive identifiers), "SentBytes"}; the progress advances per instance
    // sent. A server that cannot be reached, refuses the credentials or refuses the request
    // ends the job at once saying so; instances that the server reports as failed (its
    // "FailedSOPSequence") make it fail after every batch was sent.
    JobWork MakeStowToDicomWebWork(const StowToDicomWeb& stow);
  }
}
