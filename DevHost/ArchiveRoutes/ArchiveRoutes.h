#pragma once

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Rest/RestRouter.h"

namespace Morvane
{
  namespace DevHost
  {
    // Registers every route of the archive on the host's router: upload, find and lookup,
    // the change log, resources and their tags, files out (file, preview, PDF, ZIP, DICOMDIR),
    // deletions, labels, modification, anonymization, merge, create-dicom, jobs and tools.
    // The archive and the job engine must outlive the router's use.
    void RegisterArchiveRoutes(RestRouter& router, Archive& archive, JobEngine& jobs);

    // One registration function per group, called by RegisterArchiveRoutes in this order.
    void RegisterUploadRoutes(RestRouter& router, Archive& archive);
    void RegisterSearchRoutes(RestRouter& router, Archive& archive);
    void RegisterResourceRoutes(RestRouter& router, Archive& archive);
    void RegisterFileRoutes(RestRouter& router, Archive& archive);
    void RegisterDeletionAndLabelRoutes(RestRouter& router, Archive& archive);
    void RegisterModificationRoutes(RestRouter& router, Archive& archive, JobEngine& jobs);
    void RegisterToolRoutes(RestRouter& router, JobEngine& jobs);
  }
}
