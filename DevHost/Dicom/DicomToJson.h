#pragma once

#include <dcmtk/dcmdata/dcitem.h>
#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    // Full tag tree of an item (dataset or meta header), values as they are encoded: convert the
    // dataset to UTF-8 first. Each member is keyed "gggg,eeee" (lower-case hexadecimal) and holds
    // {"Name": keyword, "Type", "Value"}:
    //   "String"   text value (numbers and several values as text joined by backslashes);
    //   "Sequence" list of items, each a tag tree;
    //   "Binary"   bulk data (OB, OW, UN, pixel data...), "Value" null;
    //   "Null"     an element without any value.
    void ConvertToTagsTree(Json::Value& target, DcmItem& item);

    // Keyword -> text value; sequences become lists of such objects; bulk data and empty
    // elements become null.
    void ConvertToSimplifiedTags(Json::Value& target, DcmItem& item);
  }
}
