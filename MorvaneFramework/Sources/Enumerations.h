/*
 * Defines the numbers in which failures, HTTP answers, byte order and DICOM JSON output are
 * expressed, and declares the functions that turn them into text or into each other. A failure
 * travels as an ErrorCode; for an HTTP answer, ConvertErrorCodeToHttpStatus picks the status and
 * EnumerationToString gives its reason phrase. The enums are unscoped: their members sit directly
 * in the namespace, kept apart by their prefixes, and convert to integers implicitly, while the
 * way back needs a cast. The functions taking an ErrorCode never throw, so they can be called
 * while an exception is being handled.
 */
#pragma once

#include <stdint.h>

namespace Morvane
{
  // The numbers are shared with the host: a caught exception's code is handed to the host as its
  // numeric error code, so values are never renumbered. Codes above 999999 belong to plugins
  // that define their own; they have no enumerator but are accepted by the conversions below.
  enum ErrorCode : int32_t
  {
    // The fixed int32_t type lets a number without an enumerator, such as 1000000 from a plugin,
    // be cast to ErrorCode and keep its value. This is the one negative member, so a field that
    // carries codes must be signed: in an unsigned 32-bit field, -1 reads back as 4294967295.
    ErrorCode_InternalError = -1,
    // Zero means success, so a value-initialized ErrorCode reads as no failure until a code is
    // assigned.
    ErrorCode_Success = 0,
    ErrorCode_PluginEngine = 1,
    ErrorCode_NotImplemented = 2,
    ErrorCode_ParameterOutOfRange = 3,
    ErrorCode_OutOfMemory = 4,
    ErrorCode_BadParameterType = 5,
    // FileBuffer throws this when bytes are appended after its first read.
    ErrorCode_BadSequenceOfCalls = 6,
    ErrorCode_InexistentItem = 7,
    ErrorCode_BadRequest = 8,
    ErrorCode_NetworkProtocol = 9,
    ErrorCode_SystemCommand = 10,
    ErrorCode_DatabaseEngine = 11,
    ErrorCode_BadUri = 12,
    ErrorCode_InexistentFile = 13,
    // WriteNewFileAtomically throws this when the final move or the folder flush fails, but not
    // for a target that already exists, which it reports by returning false. FileBuffer throws it
    // when its temporary file cannot be opened.
    ErrorCode_CannotWriteFile = 14,
    ErrorCode_BadFileFormat = 15,
    ErrorCode_Timeout = 16,
    ErrorCode_UnknownResource = 17,
    ErrorCode_IncompatibleDatabaseVersion = 18,
    ErrorCode_StorageFull = 19,
    ErrorCode_CorruptedFile = 20,
    ErrorCode_InexistentTag = 21,
    ErrorCode_ReadOnlyStructure = 22,
    ErrorCode_IncompatibleImageFormat = 23,
    ErrorCode_IncompatibleImageSize = 24,
    ErrorCode_SharedLibrary = 25,
    ErrorCode_UnknownPluginService = 26,
    ErrorCode_UnknownDicomTag = 27,
    ErrorCode_BadJson = 28,
    ErrorCode_BadCredentials = 29,
    ErrorCode_BadFontFile = 30,
    ErrorCode_DatabasePluginInterface = 31,
    ErrorCode_StorageAreaPlugin = 32,
    ErrorCode_EmptyRequest = 33,
    ErrorCode_NotAcceptable = 34,
    ErrorCode_NullPointer = 35,
    ErrorCode_DatabaseUnavailable = 36,
    ErrorCode_JobCanceled = 37,
    ErrorCode_GeometryError = 38,
    ErrorCode_SslInitialization = 39,
    ErrorCode_RemovedFunction = 40,
    ErrorCode_BadRange = 41,
    ErrorCode_DatabaseSerialization = 42,
    ErrorCode_BadRevision = 43,
    ErrorCode_MainTagDefinedTwice = 44,
    ErrorCode_Forbidden = 45,
    // The run from 1 to 46 has no gaps, so 47 is its next free number. The language accepts two
    // enumerators with the same value, so a reused number would compile here and make two failures
    // indistinguishable to the host.
    ErrorCode_DuplicateResource = 46,
    // These codes have a run of their own, 1000 to 1015, so the general codes can grow past 46
    // without touching them.
    ErrorCode_SQLiteNotOpen = 1000,
    ErrorCode_SQLiteAlreadyOpen = 1001,
    ErrorCode_SQLiteCannotOpen = 1002,
    ErrorCode_SQLiteStatementInUse = 1003,
    ErrorCode_SQLiteCannotExecute = 1004,
    ErrorCode_SQLiteRollbackWithoutBegin = 1005,
    ErrorCode_SQLiteCommitWithoutBegin = 1006,
    ErrorCode_SQLiteCannotRegisterFunction = 1007,
    ErrorCode_SQLiteCannotFlush = 1008,
    ErrorCode_SQLiteCannotRun = 1009,
    ErrorCode_SQLiteCannotStep = 1010,
    ErrorCode_SQLiteBindOutOfRange = 1011,
    ErrorCode_SQLiteCannotPrepare = 1012,
    ErrorCode_SQLiteBeginTwice = 1013,
    ErrorCode_SQLiteCommitFailed = 1014,
    ErrorCode_SQLiteCannotBegin = 1015,
    ErrorCode_DirectoryIsRegularFile = 2000,
    // FileBuffer throws this for an append that fails and again for each later read, since its
    // content is then incomplete.
    ErrorCode_CannotCreateInStorage = 2001,
    ErrorCode_NotADirectory = 2002,
    ErrorCode_HttpPortUnavailable = 2003,
    ErrorCode_DicomPortUnavailable = 2004,
    ErrorCode_HttpStatusNotAllowed = 2005,
    ErrorCode_NotARegularFile = 2006,
    ErrorCode_ExecutablePathUnknown = 2007,
    ErrorCode_CannotCreateDirectory = 2008,
    ErrorCode_BadApplicationEntityTitle = 2009,
    ErrorCode_NoFindHandlerFactory = 2010,
    ErrorCode_NoMoveHandlerFactory = 2011,
    ErrorCode_NoStoreHandlerFactory = 2012,
    ErrorCode_NoApplicationEntityFilter = 2013,
    ErrorCode_SopClassOrInstanceNotFound = 2014,
    ErrorCode_NoAcceptablePresentationContext = 2015,
    ErrorCode_RemoteFindUnsupported = 2016,
    ErrorCode_RemoteMoveUnsupported = 2017,
    ErrorCode_CannotStoreInstance = 2018,
    ErrorCode_NonStringValueInNewInstance = 2019,
    ErrorCode_OverrideInheritedValue = 2020,
    ErrorCode_ImageNotInContent = 2021,
    ErrorCode_MissingInstancePayload = 2022,
    ErrorCode_PayloadNotDataUri = 2023,
    ErrorCode_InexistentParent = 2024,
    ErrorCode_ParentIsInstance = 2025,
    ErrorCode_ParentEncoding = 2026,
    ErrorCode_UnknownModality = 2027,
    ErrorCode_BadFilterOrder = 2028,
    ErrorCode_JsonToLuaTable = 2029,
    ErrorCode_CannotCreateLuaContext = 2030,
    ErrorCode_CannotExecuteLua = 2031,
    ErrorCode_LuaAlreadyExecuted = 2032,
    ErrorCode_LuaBadOutputCount = 2033,
    ErrorCode_LuaNotPredicate = 2034,
    ErrorCode_LuaNotString = 2035,
    ErrorCode_StorageAreaAlreadyRegistered = 2036,
    ErrorCode_DatabaseBackendAlreadyRegistered = 2037,
    ErrorCode_DatabaseCalledDuringInit = 2038,
    ErrorCode_SslNotBuilt = 2039,
    ErrorCode_CannotOrderSlices = 2040,
    ErrorCode_NoModalityFindHandlerFactory = 2041,
    ErrorCode_TagAlreadyExists = 2042,
    ErrorCode_NoStorageCommitmentHandlerFactory = 2043,
    ErrorCode_NoGetHandlerFactory = 2044,
    // Numbers from 3001 to 999999 have no member and lie below the plugin band, so 3001 gives
    // "Unknown error code" while 1000000 gives the plugin message; both convert to status 500.
    ErrorCode_UnsupportedMediaType = 3000,
  };

  // First value of the band that plugins reserve for codes of their own.
  const int32_t ErrorCode_FirstPluginDefinedCode = 1000000;

  // The value of each member is the status number itself.
  enum HttpStatus : int32_t
  {
    // Comparing an ErrorCode with an HttpStatus can compile, since both convert to integers, yet
    // the numberings are unrelated: ErrorCode_BadRequest is 8 and HttpStatus_400_BadRequest is
    // 400. A cast between them therefore gives a wrong value.
    HttpStatus_100_Continue = 100,
    HttpStatus_101_SwitchingProtocols = 101,
    HttpStatus_102_Processing = 102,
    HttpStatus_200_Ok = 200,
    HttpStatus_201_Created = 201,
    HttpStatus_202_Accepted = 202,
    HttpStatus_203_NonAuthoritativeInformation = 203,
    HttpStatus_204_NoContent = 204,
    HttpStatus_205_ResetContent = 205,
    HttpStatus_206_PartialContent = 206,
    HttpStatus_207_MultiStatus = 207,
    HttpStatus_208_AlreadyReported = 208,
    HttpStatus_226_ImUsed = 226,
    HttpStatus_300_MultipleChoices = 300,
    HttpStatus_301_MovedPermanently = 301,
    HttpStatus_302_Found = 302,
    HttpStatus_303_SeeOther = 303,
    HttpStatus_304_NotModified = 304,
    HttpStatus_305_UseProxy = 305,
    HttpStatus_307_TemporaryRedirect = 307,
    HttpStatus_400_BadRequest = 400,
    HttpStatus_401_Unauthorized = 401,
    HttpStatus_402_PaymentRequired = 402,
    HttpStatus_403_Forbidden = 403,
    HttpStatus_404_NotFound = 404,
    HttpStatus_405_MethodNotAllowed = 405,
    HttpStatus_406_NotAcceptable = 406,
    HttpStatus_407_ProxyAuthenticationRequired = 407,
    HttpStatus_408_RequestTimeout = 408,
    HttpStatus_409_Conflict = 409,
    HttpStatus_410_Gone = 410,
    HttpStatus_411_LengthRequired = 411,
    HttpStatus_412_PreconditionFailed = 412,
    HttpStatus_413_RequestEntityTooLarge = 413,
    HttpStatus_414_RequestUriTooLong = 414,
    HttpStatus_415_UnsupportedMediaType = 415,
    HttpStatus_416_RequestedRangeNotSatisfiable = 416,
    HttpStatus_417_ExpectationFailed = 417,
    HttpStatus_422_UnprocessableEntity = 422,
    HttpStatus_423_Locked = 423,
    HttpStatus_424_FailedDependency = 424,
    // The list has gaps: 429, for one, is not a member. A cast from int keeps that number, because
    // the underlying type is fixed, but asking for its reason phrase throws.
    HttpStatus_426_UpgradeRequired = 426,
    // Being also the fallback for unknown and plugin-defined codes, this status alone does not
    // tell which failure occurred; the ErrorCode has to be kept for that.
    HttpStatus_500_InternalServerError = 500,
    HttpStatus_501_NotImplemented = 501,
    HttpStatus_502_BadGateway = 502,
    HttpStatus_503_ServiceUnavailable = 503,
    HttpStatus_504_GatewayTimeout = 504,
    HttpStatus_505_HttpVersionNotSupported = 505,
    HttpStatus_506_VariantAlsoNegotiates = 506,
    HttpStatus_507_InsufficientStorage = 507,
    HttpStatus_509_BandwidthLimitExceeded = 509,
    HttpStatus_510_NotExtended = 510,
  };

  // The message of the code; a value without an enumerator gives "Error encountered within some
  // plugin" when plugin-defined, else "Unknown error code". Never throws.
  const char* EnumerationToString(ErrorCode code);

  // The reason phrase; a value that is not a member throws ErrorCode_ParameterOutOfRange.
  const char* EnumerationToString(HttpStatus status);

  // The status an HTTP answer for this failure carries; 500 for unknown and plugin-defined codes.
  // Never throws.
  HttpStatus ConvertErrorCodeToHttpStatus(ErrorCode code);

  // No underlying type is fixed here, so only 0 to 3 are sure to be representable; check a larger
  // integer before casting it.
  enum Endianness
  {
    Endianness_Unknown = 0,
    Endianness_Big = 1,
    Endianness_Little = 2
  };

  // How a DICOM data set is written as JSON.
  enum DicomToJsonFormat
  {
    // A value-initialized format selects this member, as it is zero.
    DicomToJsonFormat_Full = 0,
    DicomToJsonFormat_Short = 1,
    DicomToJsonFormat_Simplify = 2
  };

  // "Unknown endianness", "Big-endian", "Little-endian"; another value throws
  // ErrorCode_ParameterOutOfRange.
  const char* EnumerationToString(Endianness endianness);
}
