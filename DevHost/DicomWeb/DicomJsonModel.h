#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The DICOM JSON model of a data set (one object, "{...}"), written by DCMTK's JSON writer
    // and appended to target. The item's text values must be UTF-8 already.
    //
    // The item is changed first, in place: its decimal and integer strings are rewritten as the
    // JSON numbers the model wants (DCMTK copies a value such as "1." or "+.5" as it stands,
    // which no JSON reader accepts), and a value that is no number at all is dropped from its
    // element. Binary values: with a non-empty bulkDataRoot each element of a binary value
    // representation at the top level is answered as a "BulkDataURI", bulkDataRoot followed by
    // "/" and its tag as eight upper-case hexadecimal digits; the others (and all of them without
    // a root) as "InlineBinary". Throws MorvaneException(ErrorCode_InternalError) when DCMTK
    // cannot write the item.
    void WriteDicomJson(std::string& target, DcmItem& item, const std::string& bulkDataRoot);

    // "0020000D": the form of a tag in the model and in query keys.
    std::string FormatJsonTag(const DcmTagKey& tag);

    // True for the value representations the model carries as binary (OB, OW, OF, OD, OL, OV,
    // UN and pixel data).
    bool IsBinaryValueRepresentation(DcmEVR vr);
  }
}
