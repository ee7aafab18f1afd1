#pragma once

#include "Archive/Archive.h"
#include "Dicom/DicomModification.h"

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Progress of a long operation, 0 to 100.
    typedef std::function<void(unsigned int)> ProgressCallback;

    // Modifies or anonymizes every instance below a resource, all or nothing: the changed files
    // are prepared and checked before anything is stored, a failure while storing removes what
    // was stored, and the source is deleted (without KeepSource) only once all is stored. A
    // result that would put a StudyInstanceUID under a second patient, or a SeriesInstanceUID
    // under a second study, is refused with ErrorCode_BadRequest before any change.
    // `content` receives {"Type", "ID", "Path", "PatientID"}: the new resource of the level.
    void ModifyResource(Json::Value& content, Archive& archive, ResourceLevel level,
                        const std::string& id, const DicomModification& modification,
                        bool keepSource, bool keepLabels, const ProgressCallback& progress);

    // Moves (or copies, with keepSource) series into an existing study: each file takes the
    // patient and study tags of the target. `resources` are series or studies (all their
    // series). `content` receives {"TargetStudy", "Resources"}.
    void MergeIntoStudy(Json::Value& content, Archive& archive, const std::string& targetStudy,
                        const std::vector<std::string>& resources, bool keepSource,
                        const ProgressCallback& progress);

    // tools/create-dicom: a new instance, in a new series of the parent study, from a data URL.
    // `answer` receives the stored-instance record.
    void CreateInstanceInStudy(Json::Value& answer, Archive& archive,
                               const std::string& parentStudy, const std::string& dataUrl,
                               const Json::Value& tags);

    // The stored-instance record answered by uploads: "ID", "Path", "ParentPatient",
    // "ParentStudy", "ParentSeries", "Status" ("Success" or "AlreadyStored").
    void FormatStoredInstance(Json::Value& target, const StoredInstance& stored);
  }
}
