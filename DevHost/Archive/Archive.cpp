#include "Archive/Archive.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <filesystem>

// What every concern of the archive shares: its construction, the resolution of identifiers
// and paths, and the change the stability monitor logs.
namespace Morvane
{
  namespace DevHost
  {
    Archive::Archive(const std::string& storageDirectory, std::chrono::milliseconds stableAge) :
      storageDirectory_(storageDirectory),
      index_(
        (std::filesystem::create_directories(storageDirectory), storageDirectory + "/index.db")),
      stability_(mutex_, stableAge, [this](const std::string& studyId) { LogStableStudy(studyId); })
    {
      // Snapshots live as long as the export that reads them: any found now were left by a
      // host that stopped in the middle of one.
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(storageDirectory) / "exports", ignored);
    }

    Archive::~Archive() {}

    void Archive::LogStableStudy(const std::string& studyId)
    {
      ResourceRow row;
      try
      {
        if (index_.LookupResource(row, studyId))
        {
          index_.LogChange("StableStudy", ResourceLevel_Study, studyId,
                           SystemToolbox::GetNowIsoString(false));
        }
      }
      catch (MorvaneException& e)
      {
        LOG(WARNING) << "Cannot log the stability of study " << studyId << ": " << e.GetDetails();
      }
    }

    std::string Archive::AbsolutePath(const std::string& relativePath) const
    {
      return storageDirectory_ + "/" + relativePath;
    }

    ResourceRow Archive::RequireResource(ResourceLevel level, const std::string& id)
    {
      ResourceRow row;
      if (!index_.LookupResource(row, id) || row.level != level)
      {
        throw MorvaneException(
          ErrorCode_UnknownResource,
          std::string("No ") + GetLevelName(level) + " with identifier \"" + id + "\"", false);
      }
      return row;
    }

    bool Archive::LookupLevel(ResourceLevel& target, const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow row;
      if (!index_.LookupResource(row, id))
      {
        return false;
      }
      target = row.level;
      return true;
    }
  }
}
