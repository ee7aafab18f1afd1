#pragma once

#include "DicomWeb/QidoRsQuery.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // How the value of an answered attribute is found.
    enum AttributeSource
    {
      AttributeSource_Archive,  // a main tag, or a tag the archive computes at the query's level
      AttributeSource_RetrieveUrl,   // the WADO-RS address of the answer
      AttributeSource_Availability,  // "ONLINE": every file of the archive is on its disk
    };

    struct AnsweredAttribute
    {
      DcmTagKey tag;
      std::string keyword;
      AttributeSource source;
    };

    // The attributes of the answers to a search, in the order they are written, each once.
    class AnsweredAttributes
    {
    public:
      // An attribute already in the list keeps its place.
      void Add(const DcmTagKey& tag, const std::string& keyword, AttributeSource source);

      // Throws ErrorCode_InternalError for a keyword the dictionary does not know.
      void Add(const std::string& keyword, AttributeSource source = AttributeSource_Archive);

      const std::vector<AnsweredAttribute>& Get() const { return list_; }

    private:
      std::vector<AnsweredAttribute> list_;
    };

    // The attributes every answer to the search holds, in order, before those of its keys and
    // included fields: the usual ones of each level answered (the query's, and those above it
    // that the path leaves open), with "includefield=all" the main and computed tags, and the
    // UIDs of the levels above, which tell where an answer belongs.
    void AddLevelAttributes(AnsweredAttributes& target, const QidoRsQuery& query);
  }
}
