/*
 * Reads and changes study labels by public identifier. Methods that name a study resolve it with
 * RequireResource and pass its internal id to the index, all under one hold of the mutex, so the
 * study cannot disappear between the two steps.
 */
#include "Archive/Archive.h"

#include "MorvaneException.h"

// The labels of studies.
namespace Morvane
{
  namespace DevHost
  {
    void Archive::GetLabels(std::vector<std::string>& target, const std::string& studyId)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.GetLabels(target, RequireResource(ResourceLevel_Study, studyId).internalId);
    }

    void Archive::AddLabel(const std::string& studyId, const std::string& label)
    {
      // Checked before locking, so a malformed label is refused without waiting for the archive or
      // looking up the study.
      if (!IsValidLabel(label))
      {
        throw MorvaneException(
          ErrorCode_BadRequest,
          "Invalid label \"" + label + "\": use 1 to 64 characters among 0-9, a-z, A-Z, _ and -",
          false);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      index_.AddLabel(RequireResource(ResourceLevel_Study, studyId).internalId, label);
    }

    void Archive::RemoveLabel(const std::string& studyId, const std::string& label)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.RemoveLabel(RequireResource(ResourceLevel_Study, studyId).internalId, label);
    }

    void Archive::GetAllLabels(std::vector<std::string>& target)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_.GetAllLabels(target);
    }
  }
}
