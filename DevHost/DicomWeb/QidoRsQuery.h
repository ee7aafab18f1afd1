#pragma once

#include "Archive/Archive.h"
#include "Dicom/ResourceLevel.h"
#include "Rest/RestRequest.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // One attribute a search names: a matching key (with a value) or a key that only asks for
    // the attribute to be returned (empty value).
    struct QidoRsKey
    {
      DcmTagKey tag;
      std::string keyword;
      std::string value;
    };

    // A search of the archive by QIDO-RS: the level, the UIDs of the path that scope it, the
    // matching keys and the attributes to return.
    struct QidoRsQuery
    {
      ResourceLevel level = ResourceLevel_Study;
      std::string studyInstanceUid;   // from the path; empty: every study
      std::string seriesInstanceUid;  // from the path; empty: every series
      std::vector<QidoRsKey> keys;
      bool includeAll = false;                // includefield=all
      std::vector<QidoRsKey> includedFields;  // further attributes to return
      uint64_t limit = 0;                     // 0: no limit
      uint64_t offset = 0;
      bool fuzzyMatching = false;
    };

    // Reads the query string of a search: attributes by keyword ("PatientName") or as eight
    // hexadecimal digits ("00100010"), each possibly repeated (the values are then
    // alternatives); "includefield" (keywords or tags, comma-separated or repeated, or "all"),
    // "limit", "offset", "fuzzymatching" ("true" or "false"). A list of UIDs may be separated by
    // commas or backslashes. Throws MorvaneException(ErrorCode_BadRequest) with the reason for
    // anything else: an unknown key, a sequence or a path into one, a bad number.
    void ParseQidoRsQuery(QidoRsQuery& target, const RestPairs& arguments);

    // True for a text that can be a DICOM UID: 1 to 64 digits and dots.
    bool IsDicomUid(const std::string& text);

    // Answers the search as a DICOM JSON array (application/dicom+json) from the archive's
    // index, with the matching of tools/find: "*" and "?" wildcards (without regard to case),
    // date ranges, lists of alternatives, exact values otherwise; time ranges are compared as
    // text. Keys of the level and above are matched by the index; keys of a lower level match
    // when one resource below does; other keys are matched against the value the archive
    // answers for them as a requested tag. Each answer holds the level's usual attributes (and
    // those of the levels above when the path does not name them), the matching keys, the
    // included fields, the UIDs of the levels above, and "RetrieveURL" below rootUrl (the
    // server's /dicom-web address).
    void AnswerQidoRs(std::string& target, Archive& archive, const QidoRsQuery& query,
                      const std::string& rootUrl);
  }
}
