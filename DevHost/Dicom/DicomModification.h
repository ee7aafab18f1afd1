#pragma once

#include "Dicom/ParsedDicomFile.h"
#include "Dicom/ResourceLevel.h"

#include <json/value.h>

#include <map>
#include <set>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // What a modification or an anonymization does to each file of a resource. Values are
    // UTF-8; ApplyModification converts each file to UTF-8 first.
    struct DicomModification
    {
      ResourceLevel level = ResourceLevel_Study;  // of the resource the request names
      bool anonymize = false;
      std::map<DcmTagKey, std::string> replace;
      std::set<DcmTagKey> remove;
      std::set<DcmTagKey> keep;
      bool keepPrivateTags = false;
    };

    // Reads "Replace" (object of texts), "Remove" and "Keep" (lists of tag names), "Force" and
    // "KeepPrivateTags" from a request body. Throws MorvaneException(ErrorCode_BadRequest) with
    // the reason for an unknown tag, a value that is not text, a removal of an identifier, or a
    // change of a DICOM UID without "Force": true.
    void ParseModification(DicomModification& target, const Json::Value& body, ResourceLevel level,
                           bool anonymize);

    // New UIDs that stay the same for the same old UID during one job, so that the instances
    // of a series keep sharing their new series UID. Not thread-safe.
    class UidRemapper
    {
    public:
      std::string Map(const DcmTagKey& tag, const std::string& oldUid);

    private:
      std::map<std::pair<DcmTagKey, std::string>, std::string> uids_;
    };

    // Changes one file in place. UIDs of the modified level and below are regenerated (all of
    // them when anonymizing) unless kept or replaced.
    void ApplyModification(ParsedDicomFile& file, const DicomModification& modification,
                           UidRemapper& uids);

    // A fresh DICOM UID for a level (the root differs per level).
    std::string GenerateDicomUid(ResourceLevel level);
  }
}
