#pragma once

#include "Dicom/ResourceLevel.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <map>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    typedef std::map<std::string, std::string> DicomTagValues;  // keyword -> text (UTF-8)

    // The tags the index keeps for each level, by keyword. A tag belongs to one level only,
    // except ImageOrientationPatient (series and instance), which both keep.
    const std::vector<std::string>& GetMainTagNames(ResourceLevel level);

    bool IsMainTag(ResourceLevel level, const std::string& keyword);

    // The highest level (patient first) that keeps the keyword; false when none does.
    bool LookupMainTagLevel(ResourceLevel& level, const std::string& keyword);

    // The values of the level's main tags present in a dataset already converted to UTF-8.
    void ExtractMainTags(DicomTagValues& target, DcmItem& dataset, ResourceLevel level);

    // The UIDs (and PatientID) that identify a file in the hierarchy.
    struct DicomIdentifiers
    {
      std::string patientId;
      std::string studyInstanceUid;
      std::string seriesInstanceUid;
      std::string sopInstanceUid;
    };

    // Throws MorvaneException(ErrorCode_BadFileFormat) when a UID is missing (PatientID may be
    // empty: it is then hashed as the empty text).
    void ExtractIdentifiers(DicomIdentifiers& target, DcmItem& dataset);

    // The tags of the date value representation that queries compare as ranges.
    bool IsDateTag(const std::string& keyword);
  }
}
