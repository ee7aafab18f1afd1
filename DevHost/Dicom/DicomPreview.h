#pragma once

#include "Dicom/ParsedDicomFile.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Renders the first frame as an 8-bit PNG: the stored window when the file has one, else
    // the full range of the pixel values. Compressed pixel data are decoded with DCMTK's codecs.
    // Throws MorvaneException(ErrorCode_UnsupportedMediaType) when the instance holds no image
    // or its compression is one DCMTK cannot decode here.
    void RenderPreviewPng(std::string& png, const ParsedDicomFile& file);

    // The document of an Encapsulated PDF instance. Throws ErrorCode_InexistentItem when the
    // instance holds no PDF document.
    void ExtractPdf(std::string& pdf, const ParsedDicomFile& file);
  }
}
