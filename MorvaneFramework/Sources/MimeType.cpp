/*
 * Converts between MIME enumeration values, their strings and file extensions, and tells which
 * contents are worth compressing. One constant table serves both directions: going from value to
 * string is a direct index, while going from string to value scans the table and then a short list
 * of synonyms. A guess from a path cuts out the extension, lower-cases it and searches a separate
 * list. Compressibility has two sources, a flag in the table for an enumeration value and a list
 * of substrings for a raw header value, so a change to one must be weighed against the other.
 */
#include "MimeType.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "Toolbox.h"

#include <string.h>

namespace Morvane
{
  namespace
  {
    struct MimeTypeRecord
    {
      // Repeats the record's own index. The lookup by string returns it, and the compile-time
      // check compares it with the position.
      MimeType type;
      const char* text;
      // When false, the string can still be produced from the value, but the lookup by string
      // skips the record.
      bool acceptedByLookup;
      // Read only by the overload of IsContentCompressible that takes an enumeration value.
      bool compressible;
    };

    // Indexed by the enumeration's value.
    // clang-format off
    constexpr MimeTypeRecord kMimeTypes[] = {
      { MimeType_OctetStream,          "application/octet-stream",      true,  false },
      { MimeType_Css,                  "text/css",                      true,  true  },
      { MimeType_Dicom,                "application/dicom",             true,  false },
      { MimeType_Gif,                  "image/gif",                     true,  false },
      { MimeType_Gzip,                 "application/gzip",              true,  false },
      { MimeType_Html,                 "text/html",                     true,  true  },
      { MimeType_Javascript,           "application/javascript",        true,  true  },
      { MimeType_Jpeg,                 "image/jpeg",                    true,  false },
      { MimeType_Jp2,                  "image/jp2",                     true,  false },
      { MimeType_Json,                 "application/json",              true,  true  },
      { MimeType_XNacl,                "application/x-nacl",            true,  false },
      { MimeType_XPnacl,               "application/x-pnacl",           true,  false },
      { MimeType_PortableArbitraryMap, "image/x-portable-arbitrarymap", true,  true  },
      { MimeType_Pdf,                  "application/pdf",               true,  true  },
      { MimeType_PlainText,            "text/plain",                    true,  true  },
      { MimeType_Png,                  "image/png",                     true,  false },
      { MimeType_SvgXml,               "image/svg+xml",                 true,  false },
      { MimeType_Wasm,                 "application/wasm",              true,  true  },
      { MimeType_Xml,                  "application/xml",               true,  true  },
      { MimeType_FontWoff,             "application/x-font-woff",       true,  false },
      { MimeType_FontWoff2,            "font/woff2",                    true,  false },
      { MimeType_Zip,                  "application/zip",               true,  false },
      // Metrics are answered with this type but a client can never ask for it by name.
      { MimeType_PrometheusText,       "text/plain; version=0.0.4",     false, true  },
      { MimeType_DicomJson,            "application/dicom+json",        true,  true  },
      { MimeType_DicomXml,             "application/dicom+xml",         true,  true  },
      { MimeType_Icon,                 "image/x-icon",                  true,  false },
      { MimeType_Mtl,                  "model/mtl",                     true,  false },
      { MimeType_Obj,                  "model/obj",                     true,  false },
      { MimeType_Stl,                  "model/stl",                     true,  false },
    };
    // clang-format on

    constexpr size_t kMimeTypesCount = sizeof(kMimeTypes) / sizeof(kMimeTypes[0]);

    // Compares each record's type with its position. If the records for MimeType_Css (1) and
    // MimeType_Dicom (2) were swapped, position 1 would hold type 2 and the result would be false.
    constexpr bool IsIndexedByValue()
    {
      for (size_t i = 0; i < kMimeTypesCount; i++)
      {
        if (static_cast<size_t>(kMimeTypes[i].type) != i)
        {
          return false;
        }
      }
      return true;
    }

    // EnumerationToString and IsContentCompressible index the table with the value itself, so a
    // misplaced record would silently give the string or flag of another type. This stops the
    // build instead.
    static_assert(IsIndexedByValue(), "the MIME table must be indexed by the enumeration's value");
    // The check above cannot notice records absent from the end of the table; this one does, with
    // 28 + 1 = 29 records. It names the last enumerator, so a type appended after MimeType_Stl
    // needs this line changed too.
    static_assert(kMimeTypesCount == MimeType_Stl + 1, "one record per MIME type");

    struct SynonymRecord
    {
      const char* text;
      MimeType type;
    };

    // Alternative spellings, accepted on input only: "image/jpg" gives MimeType_Jpeg, but
    // converting that value back gives "image/jpeg".
    const SynonymRecord kSynonyms[] = {
      {"image/jpg", MimeType_Jpeg},
      {"text/xml", MimeType_Xml},
    };

    struct ExtensionRecord
    {
      const char* extension;  // lower case, dot included
      MimeType type;
    };

    // Several extensions may share one type, as ".jpg" and ".jpeg" do. Whole extensions are
    // compared, so ".js" cannot match ".json" and the order of the records does not matter. An
    // entry written with an upper-case letter would never match, because the searched extension is
    // lower-cased first.
    const ExtensionRecord kExtensions[] = {
      {".css", MimeType_Css},
      {".dcm", MimeType_Dicom},
      {".gif", MimeType_Gif},
      {".gz", MimeType_Gzip},
      {".html", MimeType_Html},
      {".js", MimeType_Javascript},
      {".jpg", MimeType_Jpeg},
      {".jpeg", MimeType_Jpeg},
      {".json", MimeType_Json},
      {".nmf", MimeType_Json},
      {".nexe", MimeType_XNacl},
      {".pexe", MimeType_XPnacl},
      {".pam", MimeType_PortableArbitraryMap},
      {".pdf", MimeType_Pdf},
      {".txt", MimeType_PlainText},
      {".png", MimeType_Png},
      {".svg", MimeType_SvgXml},
      {".wasm", MimeType_Wasm},
      {".xml", MimeType_Xml},
      {".woff", MimeType_FontWoff},
      {".woff2", MimeType_FontWoff2},
      {".zip", MimeType_Zip},
      {".ico", MimeType_Icon},
      {".mtl", MimeType_Mtl},
      {".obj", MimeType_Obj},
      {".stl", MimeType_Stl},
    };

    // Substrings of a content-type header value that make it compressible.
    const char* const kCompressibleContentTypes[] = {
      "application/json",
      "application/xml",
      "application/dicom+json",
      "application/dicom+xml",
      "application/pdf",
      "text/css",
      "text/html",
      "application/javascript",
      "text/plain",
      "application/wasm",
      "text/xml",
    };

    // The part of the last path component that starts at its last dot, dot included; empty for
    // a component without a dot, for "." and "..", and for a path ending with "/".
    std::string GetExtension(const std::string& path)
    {
      // The directories are cut off first, so that a dot in a directory name is not taken for an
      // extension: "a.b/file" gives an empty result, not ".b/file".
      const size_t slash = path.rfind('/');
      const std::string component = (slash == std::string::npos ? path : path.substr(slash + 1));

      if (component == "." || component == "..")
      {
        return "";
      }

      // Only the last dot counts: "scan.tar.gz" gives ".gz". A name that starts with its only dot
      // is all extension, so ".css" gives ".css", and a final dot gives just ".".
      const size_t dot = component.rfind('.');
      return (dot == std::string::npos ? "" : component.substr(dot));
    }
  }

  const char* EnumerationToString(MimeType mime)
  {
    // The enumeration's underlying type is unsigned, so a single upper bound is enough to guard
    // the index below: 28 passes and 29 throws.
    if (static_cast<size_t>(mime) >= kMimeTypesCount)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    return kMimeTypes[mime].text;
  }

  bool LookupMimeType(MimeType& target, const std::string& mime)
  {
    // Records closed to lookup are skipped even when the text is equal. Plain "text/plain" is a
    // different string from the metrics type and gives MimeType_PlainText.
    for (const MimeTypeRecord& record : kMimeTypes)
    {
      if (record.acceptedByLookup && mime == record.text)
      {
        target = record.type;
        return true;
      }
    }

    // Reached only when no record of the main table matched, so a synonym cannot override a main
    // string.
    for (const SynonymRecord& synonym : kSynonyms)
    {
      if (mime == synonym.text)
      {
        target = synonym.type;
        return true;
      }
    }

    return false;
  }

  MimeType StringToMimeType(const std::string& mime)
  {
    // Left uninitialized on purpose of the flow below: it is read only after a successful lookup,
    // which has assigned it.
    MimeType result;
    if (!LookupMimeType(result, mime))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    return result;
  }

  namespace SystemToolbox
  {
    MimeType AutodetectMimeType(const std::string& path)
    {
      std::string extension;
      // Lower-casing here is what makes the guess case-insensitive: "IMG/A.JPG" becomes ".jpg" and
      // gives MimeType_Jpeg.
      Toolbox::ToLowerCase(extension, GetExtension(path));

      for (const ExtensionRecord& record : kExtensions)
      {
        if (extension == record.extension)
        {
          return record.type;
        }
      }

      // Also reached for a path without an extension, in which case the quotes in the log line are
      // empty.
      LOG(INFO) << "Unknown MIME type for extension \"" << extension << "\"";
      return MimeType_OctetStream;
    }

    bool IsContentCompressible(MimeType mime)
    {
      // The range test must come first: the short-circuit keeps an out-of-range value from
      // indexing the table.
      return (static_cast<size_t>(mime) < kMimeTypesCount && kMimeTypes[mime].compressible);
    }

    bool IsContentCompressible(const std::string& contentType)
    {
      for (const char* compressible : kCompressibleContentTypes)
      {
        // A substring search accepts parameters after the type: "text/html; charset=utf-8"
        // contains "text/html". It also covers the metrics type, whose string begins with
        // "text/plain". The comparison is case-sensitive.
        if (contentType.find(compressible) != std::string::npos)
        {
          return true;
        }
      }

      return false;
    }
  }
}
