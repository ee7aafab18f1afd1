#pragma once

#include "Dicom/MainDicomTags.h"
#include "Dicom/ParsedDicomFile.h"

#include <map>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Builds a new instance, in a new series, of an existing study. `parentTags` are the main
    // tags of the parent patient and study (they place the instance in the study); `tags` are
    // the caller's tags, applied last. The content is a PDF ("application/pdf": Encapsulated
    // PDF), a PNG or baseline JPEG image ("image/png", "image/jpeg": Secondary Capture) or an
    // STL model ("model/stl", or any type when the bytes are an STL file: Encapsulated STL).
    // Throws MorvaneException(ErrorCode_BadRequest) with the reason for anything else.
    ParsedDicomFile CreateDicomInstance(const std::string& mimeType, const std::string& content,
                                        const DicomTagValues& parentTags,
                                        const std::map<DcmTagKey, std::string>& tags);

    // An encapsulated document (PDF, STL...) in `dataset`: SOP class, MIME type, the document's
    // bytes (padded to an even length) and the attributes its module requires.
    void PutEncapsulatedDocument(DcmDataset& dataset, const std::string& content,
                                 const char* sopClass, const char* mimeType);

    // The pixel layout of an uncompressed 8-bit unsigned image of `samples` samples per pixel
    // (interleaved when more than one).
    void PutEightBitPixelLayout(DcmDataset& dataset, unsigned int width, unsigned int height,
                                unsigned int samples, const char* photometric);

    // True when the bytes look like an STL model (ASCII "solid ..." or a binary model whose
    // size matches its triangle count).
    bool IsStlModel(const std::string& content);
  }
}
