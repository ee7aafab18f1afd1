#pragma once

#include "Archive/Archive.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The QueryRetrieveLevel of an identifier ("PATIENT", "STUDY", "SERIES", "IMAGE");
    // false when it is missing or another text.
    bool ReadQueryLevel(ResourceLevel& level, DcmItem& identifier);

    // "PATIENT", "STUDY", "SERIES", "IMAGE".
    const char* GetQueryLevelText(ResourceLevel level);

    // Answers a C-FIND identifier from the archive: the same matching as tools/find (wildcards,
    // ranges on dates, lists of UIDs, without regard to case for wildcards) on the main tags,
    // and on any other key the text that the archive answers for it as a requested tag (the
    // computed counts and ModalitiesInStudy, or the value of the first instance's file).
    // Each answer holds every key of the query with the matched resource's value (empty when it
    // has none), QueryRetrieveLevel, RetrieveAETitle and Specific Character Set "ISO_IR 192".
    // Query values in another character set are converted first. Throws
    // MorvaneException(ErrorCode_BadRequest) for a missing or unknown level.
    void AnswerArchiveQuery(std::vector<std::unique_ptr<DcmDataset>>& answers, Archive& archive,
                            const DcmDataset& query, const std::string& retrieveAet);

    // The archive's identifiers of the resources a C-MOVE identifier names: the unique keys of
    // its level and above (PatientID, StudyInstanceUID, SeriesInstanceUID, SOPInstanceUID, each
    // possibly a list). Throws MorvaneException(ErrorCode_BadRequest) for a missing level or an
    // identifier without any key of its level.
    void FindMovedResources(std::vector<std::string>& ids, ResourceLevel& level, Archive& archive,
                            const DcmDataset& identifier);
  }
}
