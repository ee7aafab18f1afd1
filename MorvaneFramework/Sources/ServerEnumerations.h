/*
 * Gives a DICOM server one set of enumerations to pass around internally, plus the functions that
 * turn their values into text and text back into values. Text travels both ways for most types,
 * but request types, pixel formats and storage commitment reasons have no parser here. The
 * EnumerationToString overloads are picked by the static type of the argument, so a plain integer
 * must first be cast to the right enumeration. DicomToJsonFormat is converted here but comes from
 * the included header.
 */
#pragma once

#include "Enumerations.h"

#include <string>

namespace Morvane
{
  // The small vocabularies of a DICOM server, with their fixed values. EnumerationToString of a
  // value outside an enumeration throws ErrorCode_ParameterOutOfRange unless said otherwise.

  enum ImageFormat
  {
    // Starts at 1, so a zero-initialised variable holds no valid format.
    ImageFormat_Png = 1
  };

  enum RequestOrigin
  {
    RequestOrigin_Unknown = 0,
    RequestOrigin_DicomProtocol = 1,
    RequestOrigin_RestApi = 2,
    RequestOrigin_Plugins = 3,
    RequestOrigin_Lua = 4,
    RequestOrigin_WebDav = 5
  };

  enum ModalityManufacturer
  {
    ModalityManufacturer_Generic = 0,
    ModalityManufacturer_GenericNoWildcardInDates = 1,
    ModalityManufacturer_GenericNoUniversalWildcard = 2,
    ModalityManufacturer_Vitrea = 3,
    ModalityManufacturer_GE = 4
  };

  enum DicomRequestType
  {
    DicomRequestType_Echo = 0,
    DicomRequestType_Find = 1,
    DicomRequestType_FindWorklist = 2,
    DicomRequestType_Get = 3,
    DicomRequestType_Move = 4,
    DicomRequestType_Store = 5,
    DicomRequestType_NAction = 6,
    DicomRequestType_NEventReport = 7
  };

  // Values rise with the edition of the standard, so comparing two of them numerically compares
  // their age.
  enum DicomVersion
  {
    DicomVersion_2008 = 0,
    DicomVersion_2017c = 1,
    DicomVersion_2021b = 2,
    DicomVersion_2023b = 3
  };

  // The numbers do not follow the life of a job: Paused and Retry come after Success and Failure,
  // so a test such as "state >= JobState_Success" does not mean that the job has ended.
  enum JobState
  {
    JobState_Pending = 0,
    JobState_Running = 1,
    JobState_Success = 2,
    JobState_Failure = 3,
    JobState_Paused = 4,
    JobState_Retry = 5
  };

  enum PhotometricInterpretation
  {
    PhotometricInterpretation_ARGB = 0,
    PhotometricInterpretation_CMYK = 1,
    PhotometricInterpretation_HSV = 2,
    PhotometricInterpretation_Monochrome1 = 3,
    PhotometricInterpretation_Monochrome2 = 4,
    PhotometricInterpretation_Palette = 5,
    PhotometricInterpretation_RGB = 6,
    PhotometricInterpretation_YBRFull = 7,
    PhotometricInterpretation_YBRFull422 = 8,
    PhotometricInterpretation_YBRPartial420 = 9,
    PhotometricInterpretation_YBRPartial422 = 10,
    PhotometricInterpretation_YBR_ICT = 11,
    PhotometricInterpretation_YBR_RCT = 12,
    // Unknown is the last value rather than zero: a zero-initialised variable reads as ARGB, so
    // set this one explicitly.
    PhotometricInterpretation_Unknown = 13
  };

  // Zero is not a format. RGBA32 and BGRA32 differ in channel order alone, and Grayscale16 and
  // SignedGrayscale16 in sign alone, so an equal pixel size does not make two formats
  // interchangeable.
  enum PixelFormat
  {
    PixelFormat_RGB24 = 1,
    PixelFormat_RGBA32 = 2,
    PixelFormat_Grayscale8 = 3,
    PixelFormat_Grayscale16 = 4,
    PixelFormat_SignedGrayscale16 = 5,
    PixelFormat_Float32 = 6,
    PixelFormat_BGRA32 = 7,
    PixelFormat_Grayscale32 = 8,
    PixelFormat_RGB48 = 9,
    PixelFormat_Grayscale64 = 10,
    PixelFormat_RGBA64 = 11
  };

  // These are the failure reason codes that DICOM itself defines for storage commitment, so they
  // must keep their numbers.
  enum StorageCommitmentFailureReason
  {
    StorageCommitmentFailureReason_Success = 0,
    StorageCommitmentFailureReason_ProcessingFailure = 0x0110,
    StorageCommitmentFailureReason_NoSuchObjectInstance = 0x0112,
    StorageCommitmentFailureReason_ClassInstanceConflict = 0x0119,
    StorageCommitmentFailureReason_ReferencedSOPClassNotSupported = 0x0122,
    StorageCommitmentFailureReason_DuplicateTransactionUID = 0x0131,
    StorageCommitmentFailureReason_ResourceLimitation = 0x0213
  };

  const char* EnumerationToString(ImageFormat format);
  const char* EnumerationToString(RequestOrigin origin);
  const char* EnumerationToString(ModalityManufacturer manufacturer);
  const char* EnumerationToString(DicomRequestType type);
  const char* EnumerationToString(DicomVersion version);
  const char* EnumerationToString(JobState state);
  const char* EnumerationToString(DicomToJsonFormat format);
  const char* EnumerationToString(PhotometricInterpretation photometric);
  // PixelFormat_RGBA64 has a size but no text.
  const char* EnumerationToString(PixelFormat format);
  // Any value outside the table gives "Unknown failure reason" instead of failing.
  const char* EnumerationToString(StorageCommitmentFailureReason reason);

  // Accepts PixelFormat_RGBA64 as well, although that format cannot be converted to text.
  unsigned int GetBytesPerPixel(PixelFormat format);

  // Upper-cases first.
  ImageFormat StringToImageFormat(const std::string& text);

  // The following match exactly, case included.
  RequestOrigin StringToRequestOrigin(const std::string& text);
  JobState StringToJobState(const std::string& text);
  DicomToJsonFormat StringToDicomToJsonFormat(const std::string& text);
  DicomVersion StringToDicomVersion(const std::string& text);
  // "Unknown" is a text but not an input.
  PhotometricInterpretation StringToPhotometricInterpretation(const std::string& text);
  // Also accepts the former names of the generic manufacturers, with a WARNING each time.
  ModalityManufacturer StringToModalityManufacturer(const std::string& text);
}
