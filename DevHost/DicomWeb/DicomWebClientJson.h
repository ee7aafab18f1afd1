#pragma once

#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    // One dataset of a DICOMweb answer in the DICOM JSON model ({"0020000D": {"vr": "UI",
    // "Value": [...]}, ...}) as the host's tag tree (Dicom/DicomToJson.h): "gggg,eeee" ->
    // {"Name": keyword, "Type", "Value"}. Several values are joined with backslashes, person
    // names given by their alphabetic form, numbers written as text; sequences are lists of
    // trees; bulk data is "Binary" and an element without a value "Null" (both with a null
    // "Value"). Throws MorvaneException(ErrorCode_NetworkProtocol) for what is not in the model.
    void ConvertDicomJsonToTagsTree(Json::Value& target, const Json::Value& dataset);
  }
}
