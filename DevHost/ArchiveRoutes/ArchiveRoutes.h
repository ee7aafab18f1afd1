#pragma once

#include "Archive/Archive.h"
#include "Dicom/DicomMediaWriter.h"
#include "Jobs/JobEngine.h"
#include "Rest/RestRouter.h"

#include <cstdint>

namespace Morvane
{
  namespace DevHost
  {
    // What a ZIP upload may expand to. An entry larger than maximumZipEntrySize is refused, and
    // so is every entry once the upload has expanded past the larger of minimumZipExpansion
    // and maximumZipExpansionRatio times its own size: DICOM files shrink a few times in a ZIP,
    // a ZIP bomb a thousand times.
    struct UploadLimits
    {
      uint64_t maximumZipEntrySize = 4ull << 30;  // DevHost.MaximumZipEntrySize
      uint64_t maximumZipExpansionRatio = 100;    // DevHost.MaximumZipExpansionRatio
      uint64_t minimumZipExpansion = 256ull << 20;
    };

    // Registers every route of the archive on the host's router: upload, find and lookup,
    // the change log, resources and their tags, files out (file, preview, PDF, ZIP, DICOMDIR),
    // deletions, labels, modification, anonymization, merge, create-dicom, jobs, tools and the
    // study document of the OHIF viewer.
    // The archive and the job engine must outlive the router's use.
    void RegisterArchiveRoutes(RestRouter& router, Archive& archive, JobEngine& jobs,
                               const UploadLimits& limits,
                               const DicomMediaOptions& media = DicomMediaOptions());

    // One registration function per group, called by RegisterArchiveRoutes in this order.
    void RegisterUploadRoutes(RestRouter& router, Archive& archive, const UploadLimits& limits);
    void RegisterSearchRoutes(RestRouter& router, Archive& archive);
    void RegisterResourceRoutes(RestRouter& router, Archive& archive);
    void RegisterFileRoutes(RestRouter& router, Archive& archive, const DicomMediaOptions& media);
    void RegisterDeletionAndLabelRoutes(RestRouter& router, Archive& archive);
    void RegisterModificationRoutes(RestRouter& router, Archive& archive, JobEngine& jobs);
    void RegisterToolRoutes(RestRouter& router, JobEngine& jobs);

    // GET /studies/{id}/ohif-dicom-json: the study's instances in the JSON layout of the OHIF
    // viewer's "dicom-json" data source (DevHost/README.md describes it).
    void RegisterOhifDicomJsonRoute(RestRouter& router, Archive& archive);
  }
}
