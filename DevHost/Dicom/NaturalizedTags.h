#pragma once

#include <dcmtk/dcmdata/dcitem.h>
#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    // The "naturalized" form of a dataset that web viewers read: dictionary keyword -> value,
    // numbers as JSON numbers (IS, DS and the binary numeric representations), every other value
    // as text, several values as a list, sequences as lists of such objects. Bulk data (pixel
    // data, OB, OW, UN...), empty elements, private tags and group lengths are left out, and so
    // is a number that cannot be read as one (kept as its text instead). Convert the dataset to
    // UTF-8 first.
    void ConvertToNaturalizedTags(Json::Value& target, DcmItem& item);
  }
}
