/*
 * Builds the archive with its job engine and connects both to the REST router. The factory copies
 * the upload and media settings out of the configuration before constructing the module.
 */
#include "Archive/ArchiveModule.h"

#include "ArchiveRoutes/ArchiveRoutes.h"

namespace Morvane
{
  namespace DevHost
  {
    ArchiveModule::ArchiveModule(const std::string& storageDirectory,
                                 std::chrono::seconds stableAge, RestRouter& router,
                                 const UploadLimits& limits, const DicomMediaOptions& media) :
      archive_(storageDirectory, stableAge)
    {
      // Registration needs both members constructed, so it runs in the body. If opening the
      // archive throws, this line is not reached and the router gets no archive routes.
      RegisterArchiveRoutes(router, archive_, jobs_, limits, media);
    }

    std::unique_ptr<ArchiveModule> CreateArchiveModule(const Configuration& configuration,
                                                       RestRouter& router)
    {
      UploadLimits limits;
      limits.maximumZipEntrySize = configuration.maximumZipEntrySize;
      limits.maximumZipExpansionRatio = configuration.maximumZipExpansionRatio;
      DicomMediaOptions media;
      media.transcode = configuration.mediaTranscoding;
      return std::unique_ptr<ArchiveModule>(
        new ArchiveModule(configuration.storageDirectory,
                          std::chrono::seconds(configuration.stableAge), router, limits, media));
    }
  }
}
