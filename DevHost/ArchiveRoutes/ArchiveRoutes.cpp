/*
 * Builds the archive's route table by calling the registration function of each group once,
 * handing each group only the objects it works with; the sequence of calls decides which handler
 * answers when two expressions fit the same path.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

namespace Morvane
{
  namespace DevHost
  {
    void RegisterArchiveRoutes(RestRouter& router, Archive& archive, JobEngine& jobs,
                               const UploadLimits& limits, const DicomMediaOptions& media)
    {
      // Specific routes first: the router takes the first expression that matches.
      RegisterUploadRoutes(router, archive, limits);
      RegisterSearchRoutes(router, archive);
      RegisterFileRoutes(router, archive, media);
      RegisterDeletionAndLabelRoutes(router, archive);
      RegisterModificationRoutes(router, archive, jobs);
      RegisterToolRoutes(router, jobs);
      RegisterOhifDicomJsonRoute(router, archive);
      RegisterResourceRoutes(router, archive);
    }
  }
}
