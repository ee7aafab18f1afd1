/*
 * Converts the server's enumerations to text and back, and gives the byte size of pixel formats.
 * Constant tables pair values with their texts, and most functions pass one table to a helper of
 * EnumerationTables.h. Where the same table serves both directions, changing a text changes what
 * is printed and what is parsed together. Pixel formats and failure reasons are scanned locally,
 * and image formats and manufacturers have parsing rules of their own.
 */
#include "ServerEnumerations.h"

#include "EnumerationTables.h"
#include "Logging.h"
#include "MorvaneException.h"
#include "Toolbox.h"

namespace Morvane
{
  namespace
  {
    // Serves the value-to-text direction alone. StringToImageFormat compares against its own
    // literal, so a new format needs a row here and a branch there.
    const EnumerationText<ImageFormat> kImageFormats[] = {{ImageFormat_Png, "Png"}};

    // Read in both directions, by EnumerationToString and StringToRequestOrigin. "Unknown" is an
    // ordinary row here, so that text can be parsed too.
    const EnumerationText<RequestOrigin> kRequestOrigins[] = {
      {RequestOrigin_Unknown, "Unknown"}, {RequestOrigin_DicomProtocol, "DicomProtocol"},
      {RequestOrigin_RestApi, "RestApi"}, {RequestOrigin_Plugins, "Plugins"},
      {RequestOrigin_Lua, "Lua"},         {RequestOrigin_WebDav, "WebDav"}};

    // The current names, tried before the obsolete ones when parsing. EnumerationToString reads
    // this table alone, so an obsolete name is not produced as output.
    const EnumerationText<ModalityManufacturer> kManufacturers[] = {
      {ModalityManufacturer_Generic, "Generic"},
      {ModalityManufacturer_GenericNoWildcardInDates, "GenericNoWildcardInDates"},
      {ModalityManufacturer_GenericNoUniversalWildcard, "GenericNoUniversalWildcard"},
      {ModalityManufacturer_Vitrea, "Vitrea"},
      {ModalityManufacturer_GE, "GE"}};

    // Names of manufacturers that became one of the generic behaviours.
    const EnumerationText<ModalityManufacturer> kObsoleteManufacturers[] = {
      {ModalityManufacturer_GenericNoWildcardInDates, "AgfaImpax"},
      {ModalityManufacturer_GenericNoWildcardInDates, "SyngoVia"},
      {ModalityManufacturer_Generic, "EFilm2"},
      {ModalityManufacturer_Generic, "MedInria"},
      {ModalityManufacturer_Generic, "ClearCanvas"},
      {ModalityManufacturer_Generic, "Dcm4Chee"}};

    // Used for output alone; no function here parses a request type. The last two texts are
    // hyphenated capitals, unlike the names of their constants.
    const EnumerationText<DicomRequestType> kRequestTypes[] = {
      {DicomRequestType_Echo, "Echo"},
      {DicomRequestType_Find, "Find"},
      {DicomRequestType_FindWorklist, "FindWorklist"},
      {DicomRequestType_Get, "Get"},
      {DicomRequestType_Move, "Move"},
      {DicomRequestType_Store, "Store"},
      {DicomRequestType_NAction, "N-ACTION"},
      {DicomRequestType_NEventReport, "N-EVENT-REPORT"}};

    const EnumerationText<DicomVersion> kDicomVersions[] = {{DicomVersion_2008, "2008"},
                                                            {DicomVersion_2017c, "2017c"},
                                                            {DicomVersion_2021b, "2021b"},
                                                            {DicomVersion_2023b, "2023b"}};

    const EnumerationText<JobState> kJobStates[] = {
      {JobState_Pending, "Pending"}, {JobState_Running, "Running"}, {JobState_Success, "Success"},
      {JobState_Failure, "Failure"}, {JobState_Paused, "Paused"},   {JobState_Retry, "Retry"}};

    const EnumerationText<DicomToJsonFormat> kJsonFormats[] = {
      {DicomToJsonFormat_Full, "Full"},
      {DicomToJsonFormat_Short, "Short"},
      {DicomToJsonFormat_Simplify, "Simplify"}};

    // PhotometricInterpretation_Unknown has no row: EnumerationToString answers for it before the
    // lookup, and the text "Unknown" has no entry to be parsed back to.
    const EnumerationText<PhotometricInterpretation> kPhotometrics[] = {
      {PhotometricInterpretation_ARGB, "ARGB"},
      {PhotometricInterpretation_CMYK, "CMYK"},
      {PhotometricInterpretation_HSV, "HSV"},
      {PhotometricInterpretation_Monochrome1, "MONOCHROME1"},
      {PhotometricInterpretation_Monochrome2, "MONOCHROME2"},
      {PhotometricInterpretation_Palette, "PALETTE COLOR"},
      {PhotometricInterpretation_RGB, "RGB"},
      {PhotometricInterpretation_YBRFull, "YBR_FULL"},
      {PhotometricInterpretation_YBRFull422, "YBR_FULL_422"},
      {PhotometricInterpretation_YBRPartial420, "YBR_PARTIAL_420"},
      {PhotometricInterpretation_YBRPartial422, "YBR_PARTIAL_422"},
      {PhotometricInterpretation_YBR_ICT, "YBR_ICT"},
      {PhotometricInterpretation_YBR_RCT, "YBR_RCT"}};

    // Keeps the text and the size of a format in one row, so that both queries share
    // LookupPixelFormat. The rows are initialised by position and must follow this member order.
    struct PixelFormatRecord
    {
      PixelFormat format;
      const char* text;  // null: no text form
      unsigned int bytesPerPixel;
    };

    // The size covers all channels of one pixel: RGB48 has 48 bits, hence 6 bytes, and RGBA64 has
    // 64 bits, hence 8. A format added to the enumeration needs a row here, otherwise both its
    // text and its size throw.
    const PixelFormatRecord kPixelFormats[] = {
      {PixelFormat_RGB24, "RGB24", 3},
      {PixelFormat_RGBA32, "RGBA32", 4},
      {PixelFormat_Grayscale8, "Grayscale (unsigned 8bpp)", 1},
      {PixelFormat_Grayscale16, "Grayscale (unsigned 16bpp)", 2},
      {PixelFormat_SignedGrayscale16, "Grayscale (signed 16bpp)", 2},
      {PixelFormat_Float32, "Grayscale (float 32bpp)", 4},
      {PixelFormat_BGRA32, "BGRA32", 4},
      {PixelFormat_Grayscale32, "Grayscale (unsigned 32bpp)", 4},
      {PixelFormat_RGB48, "RGB48", 6},
      {PixelFormat_Grayscale64, "Grayscale (unsigned 64bpp)", 8},
      {PixelFormat_RGBA64, nullptr, 8}};

    // A reason without a row is not an error: EnumerationToString then falls back to a fixed text.
    const EnumerationText<StorageCommitmentFailureReason> kFailureReasons[] = {
      {StorageCommitmentFailureReason_Success, "Success"},
      {StorageCommitmentFailureReason_ProcessingFailure,
       "A general failure in processing the operation was encountered"},
      {StorageCommitmentFailureReason_NoSuchObjectInstance,
       "One or more of the elements in the Referenced SOP Instance Sequence was not available"},
      {StorageCommitmentFailureReason_ClassInstanceConflict,
       "The SOP Class of an element in the Referenced SOP Instance Sequence did not correspond to "
       "the SOP class registered for this SOP Instance at the SCP"},
      {StorageCommitmentFailureReason_ReferencedSOPClassNotSupported,
       "Storage Commitment has been requested for a SOP Instance with a SOP Class that is not "
       "supported by the SCP"},
      {StorageCommitmentFailureReason_DuplicateTransactionUID,
       "The Transaction UID of the Storage Commitment Request is already in use"},
      {StorageCommitmentFailureReason_ResourceLimitation,
       "The SCP does not currently have enough resources to store the requested SOP Instance(s)"}};

    // Returns a reference into the constant table, so it stays valid after the call. A format with
    // no row throws, so callers need no check for a missing record.
    const PixelFormatRecord& LookupPixelFormat(PixelFormat format)
    {
      for (const PixelFormatRecord& record : kPixelFormats)
      {
        if (record.format == format)
        {
          return record;
        }
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }


  const char* EnumerationToString(ImageFormat format)
  {
    return LookupEnumerationText(kImageFormats, format);
  }

  const char* EnumerationToString(RequestOrigin origin)
  {
    return LookupEnumerationText(kRequestOrigins, origin);
  }

  const char* EnumerationToString(ModalityManufacturer manufacturer)
  {
    return LookupEnumerationText(kManufacturers, manufacturer);
  }

  const char* EnumerationToString(DicomRequestType type)
  {
    return LookupEnumerationText(kRequestTypes, type);
  }

  const char* EnumerationToString(DicomVersion version)
  {
    return LookupEnumerationText(kDicomVersions, version);
  }

  const char* EnumerationToString(JobState state)
  {
    return LookupEnumerationText(kJobStates, state);
  }

  const char* EnumerationToString(DicomToJsonFormat format)
  {
    return LookupEnumerationText(kJsonFormats, format);
  }

  const char* EnumerationToString(PhotometricInterpretation photometric)
  {
    // Must come before the lookup, because the table has no row for this value.
    if (photometric == PhotometricInterpretation_Unknown)
    {
      return "Unknown";
    }
    return LookupEnumerationText(kPhotometrics, photometric);
  }

  const char* EnumerationToString(PixelFormat format)
  {
    const PixelFormatRecord& record = LookupPixelFormat(format);
    // RGBA64 is the row that ends up here: asking for its text throws, although GetBytesPerPixel
    // answers 8 for it. Code that prints a format has to allow for this.
    if (record.text == nullptr)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return record.text;
  }

  // Does its own scan so that an unlisted reason yields a text instead of an exception, unlike the
  // pixel format version above.
  const char* EnumerationToString(StorageCommitmentFailureReason reason)
  {
    for (const EnumerationText<StorageCommitmentFailureReason>& entry : kFailureReasons)
    {
      if (entry.value == reason)
      {
        return entry.text;
      }
    }
    return "Unknown failure reason";
  }

  // Gives the size of one pixel, without any row padding: 512 pixels of RGB48 take 512 * 6 = 3072
  // bytes.
  unsigned int GetBytesPerPixel(PixelFormat format)
  {
    return LookupPixelFormat(format).bytesPerPixel;
  }

  ImageFormat StringToImageFormat(const std::string& text)
  {
    // Upper-casing a copy makes the comparison ignore case, so "png" and "Png" both match; the
    // second is what EnumerationToString writes.
    std::string upper;
    Toolbox::ToUpperCase(upper, text);
    if (upper == "PNG")
    {
      return ImageFormat_Png;
    }
    throw MorvaneException(ErrorCode_ParameterOutOfRange);
  }

  RequestOrigin StringToRequestOrigin(const std::string& text)
  {
    return ParseEnumeration(kRequestOrigins, text);
  }

  JobState StringToJobState(const std::string& text)
  {
    return ParseEnumeration(kJobStates, text);
  }

  DicomToJsonFormat StringToDicomToJsonFormat(const std::string& text)
  {
    return ParseEnumeration(kJsonFormats, text);
  }

  DicomVersion StringToDicomVersion(const std::string& text)
  {
    // Left unset until the lookup succeeds; the failing branch throws, so the unset value is not
    // returned.
    DicomVersion version;
    // The lookup that returns a bool is used here, rather than ParseEnumeration, so that the error
    // can quote the refused text.
    if (!LookupEnumerationValue(version, kDicomVersions, text))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange,
                             "Unknown specific version of the DICOM standard: " + text);
    }
    return version;
  }

  PhotometricInterpretation StringToPhotometricInterpretation(const std::string& text)
  {
    return ParseEnumeration(kPhotometrics, text);
  }

  ModalityManufacturer StringToModalityManufacturer(const std::string& text)
  {
    ModalityManufacturer manufacturer;
    // Current names go first, so they are accepted without a warning.
    if (LookupEnumerationValue(manufacturer, kManufacturers, text))
    {
      return manufacturer;
    }
    // Old names still load but map to a generic behaviour. For "EFilm2" the first lookup fails,
    // this one gives ModalityManufacturer_Generic, and the warning proposes "Generic", taken from
    // the current table. The old name is not kept: converting the result back to text gives the
    // new one.
    if (LookupEnumerationValue(manufacturer, kObsoleteManufacturers, text))
    {
      LOG(WARNING) << "The \"" << text << "\" manufacturer is now obsolete. "
                   << "To guarantee compatibility with future Morvane "
                   << "releases, you should replace it by \"" << EnumerationToString(manufacturer)
                   << "\" in your configuration file.";
      return manufacturer;
    }
    // Reached when neither table knows the name; the message quotes it so that the wrong entry can
    // be found.
    throw MorvaneException(ErrorCode_ParameterOutOfRange,
                           "Unknown modality manufacturer: \"" + text + "\"");
  }
}
