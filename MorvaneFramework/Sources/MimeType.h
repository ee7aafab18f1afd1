#pragma once

#include <stdint.h>
#include <string>

// The content types the framework knows, their strings, and the guess from a path's extension.
// Everything here is pure apart from the INFO line of a failed guess; any thread may call it.
namespace Morvane
{
  // Numbered from 0 without gaps. The values are used as template arguments by the asset routes
  // (MimeType_Html, MimeType_Icon): never renumber.
  enum MimeType : uint32_t
  {
    MimeType_OctetStream = 0,
    MimeType_Css = 1,
    MimeType_Dicom = 2,
    MimeType_Gif = 3,
    MimeType_Gzip = 4,
    MimeType_Html = 5,
    MimeType_Javascript = 6,
    MimeType_Jpeg = 7,
    MimeType_Jp2 = 8,
    MimeType_Json = 9,
    MimeType_XNacl = 10,
    MimeType_XPnacl = 11,
    MimeType_PortableArbitraryMap = 12,
    MimeType_Pdf = 13,
    MimeType_PlainText = 14,
    MimeType_Png = 15,
    MimeType_SvgXml = 16,
    MimeType_Wasm = 17,
    MimeType_Xml = 18,
    MimeType_FontWoff = 19,
    MimeType_FontWoff2 = 20,
    MimeType_Zip = 21,
    MimeType_PrometheusText = 22,
    MimeType_DicomJson = 23,
    MimeType_DicomXml = 24,
    MimeType_Icon = 25,
    MimeType_Mtl = 26,
    MimeType_Obj = 27,
    MimeType_Stl = 28
  };

  // The MIME string ("text/html", ...). A value outside the enumeration throws
  // ErrorCode_ParameterOutOfRange.
  const char* EnumerationToString(MimeType mime);

  // Exact, case-sensitive match of the whole string (no parameter stripped, no trimming) against
  // the MIME strings and the synonyms "image/jpg" and "text/xml". "text/plain; version=0.0.4"
  // is never accepted. Returns false, leaving `target` untouched, when nothing matches.
  bool LookupMimeType(MimeType& target, const std::string& mime);

  // As LookupMimeType, but throws ErrorCode_ParameterOutOfRange when nothing matches.
  MimeType StringToMimeType(const std::string& mime);

  namespace SystemToolbox
  {
    // Guess from the extension of the last path component, compared case-insensitively. An
    // unknown or missing extension gives MimeType_OctetStream and writes one INFO line naming
    // the extension. Never throws.
    MimeType AutodetectMimeType(const std::string& path);

    // Whether answers of this type are worth compressing. Never throws (false for a value
    // outside the enumeration).
    bool IsContentCompressible(MimeType mime);

    // The same for a content-type header value: true as soon as it contains one of the
    // compressible types, so parameters such as a charset do not matter.
    bool IsContentCompressible(const std::string& contentType);
  }
}
