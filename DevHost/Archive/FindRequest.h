#pragma once

#include "Dicom/ResourceLevel.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    enum LabelsConstraint
    {
      LabelsConstraint_All,
      LabelsConstraint_Any,
      LabelsConstraint_None
    };

    struct FindConstraint
    {
      std::string keyword;  // main tag of tagLevel
      ResourceLevel tagLevel;
      std::string value;  // as sent; see TagMatcher
    };

    // The studies a caller may reach, applied beside the request's own constraints (the access
    // control narrows the find of a user limited to labels, or of a token limited to studies).
    // A resource of a lower level is reached through its study; a patient only when every one of
    // its studies is reached.
    struct FindScope
    {
      bool everyLabel = true;
      std::vector<std::string> anyOfLabels;  // when !everyLabel; empty reaches nothing
      bool everyStudy = true;
      std::vector<std::string> studyIds;  // when !everyStudy
    };

    // A tools/find request, checked. Universal constraints are left out.
    struct FindRequest
    {
      ResourceLevel level = ResourceLevel_Study;
      std::vector<FindConstraint> constraints;
      std::vector<std::string> labels;
      LabelsConstraint labelsConstraint = LabelsConstraint_All;
      uint64_t limit = 0;  // 0: no limit
      uint64_t since = 0;  // results to skip
      bool expand = false;
      std::vector<std::string> requestedTags;
      FindScope scope;  // never read from the body
    };

    // Reads "Level", "Query", "Labels", "LabelsConstraint", "Limit", "Since", "Expand" and
    // "RequestedTags". "ModalitiesInStudy" constrains the series' "Modality". A query on a tag
    // that no level keeps is refused. Throws MorvaneException(ErrorCode_BadRequest) with the
    // reason.
    void ParseFindRequest(FindRequest& target, const Json::Value& body);

    // The label alphabet: 1 to 64 characters among 0-9, A-Z, a-z, "_" and "-".
    bool IsValidLabel(const std::string& label);
  }
}
