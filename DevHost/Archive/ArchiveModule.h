#pragma once

#include "Archive/Archive.h"
#include "ArchiveRoutes/ArchiveRoutes.h"
#include "Jobs/JobEngine.h"
#include "Configuration/Configuration.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The archive, its job engine and its routes, as the host keeps them while it serves.
    class ArchiveModule
    {
    public:
      ArchiveModule(const std::string& storageDirectory, std::chrono::seconds stableAge,
                    RestRouter& router, const UploadLimits& limits, const DicomMediaOptions& media);

      Archive& GetArchive() { return archive_; }
      JobEngine& GetJobs() { return jobs_; }

    private:
      Archive archive_;
      JobEngine jobs_;  // destroyed first: running jobs finish while the archive still exists
    };

    // Opens (or creates) the store under configuration.storageDirectory and registers the
    // archive's routes. Throws MorvaneException when the store cannot be opened.
    std::unique_ptr<ArchiveModule> CreateArchiveModule(const Configuration& configuration,
                                                       RestRouter& router);
  }
}
