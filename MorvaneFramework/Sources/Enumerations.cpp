/*
 * Gives error codes, HTTP statuses and byte orders their text, and chooses the HTTP status that
 * answers each error code. Error codes go through LookupErrorCode, whose null result for an
 * unlisted code is turned into a fallback by both of its callers, so these two conversions do not
 * throw. HTTP statuses are searched in a second table and byte orders handled by a switch; for
 * these, an unknown value throws ErrorCode_ParameterOutOfRange. The tables are constant, so the
 * functions share no state that changes between calls.
 */
#include "Enumerations.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    // One error code with the two things derived from it. Keeping the status and the message in
    // the same row means that a new code is described in one place. A code added to the
    // enumeration but not to the table still works, but is answered with status 500 and a generic
    // message, and nothing signals the omission.
    struct ErrorCodeRecord
    {
      // The search key. The search stops at the first match, so a second row with the same code
      // would have no effect.
      ErrorCode code;
      // The status sent for this error. It depends on the code alone, not on where the error
      // arose: ErrorCode_InexistentTag gives 404 wherever it is raised, while
      // ErrorCode_UnknownDicomTag gives 500.
      HttpStatus status;
      // A fixed description without details of the particular failure. It points to a string
      // literal, so it stays valid for the whole run and nobody has to free it.
      const char* message;
    };

    // The whole error-code table; both conversions walk it.
    // clang-format off
    const ErrorCodeRecord kErrorCodes[] = {
      {ErrorCode_InternalError,                        HttpStatus_500_InternalServerError,   "Internal error"},
      {ErrorCode_Success,                              HttpStatus_200_Ok,                    "Success"},
      {ErrorCode_PluginEngine,                         HttpStatus_500_InternalServerError,   "Error encountered within the plugin engine"},
      {ErrorCode_NotImplemented,                       HttpStatus_500_InternalServerError,   "Not implemented yet"},
      {ErrorCode_ParameterOutOfRange,                  HttpStatus_400_BadRequest,            "Parameter out of range"},
      {ErrorCode_OutOfMemory,                          HttpStatus_500_InternalServerError,   "The server hosting Morvane is running out of memory"},
      {ErrorCode_BadParameterType,                     HttpStatus_400_BadRequest,            "Bad type for a parameter"},
      {ErrorCode_BadSequenceOfCalls,                   HttpStatus_500_InternalServerError,   "Bad sequence of calls"},
      {ErrorCode_InexistentItem,                       HttpStatus_404_NotFound,              "Accessing an inexistent item"},
      {ErrorCode_BadRequest,                           HttpStatus_400_BadRequest,            "Bad request"},
      {ErrorCode_NetworkProtocol,                      HttpStatus_500_InternalServerError,   "Error in the network protocol"},
      {ErrorCode_SystemCommand,                        HttpStatus_500_InternalServerError,   "Error while calling a system command"},
      {ErrorCode_DatabaseEngine,                       HttpStatus_500_InternalServerError,   "Error with the database engine"},
      {ErrorCode_BadUri,                               HttpStatus_400_BadRequest,            "Badly formatted URI"},
      {ErrorCode_InexistentFile,                       HttpStatus_404_NotFound,              "Inexistent file"},
      {ErrorCode_CannotWriteFile,                      HttpStatus_500_InternalServerError,   "Cannot write to file"},
      {ErrorCode_BadFileFormat,                        HttpStatus_400_BadRequest,            "Bad file format"},
      {ErrorCode_Timeout,                              HttpStatus_500_InternalServerError,   "Timeout"},
      {ErrorCode_UnknownResource,                      HttpStatus_404_NotFound,              "Unknown resource"},
      {ErrorCode_IncompatibleDatabaseVersion,          HttpStatus_500_InternalServerError,   "Incompatible version of the database"},
      {ErrorCode_StorageFull,                          HttpStatus_500_InternalServerError,   "The file storage is full"},
      {ErrorCode_CorruptedFile,                        HttpStatus_500_InternalServerError,   "Corrupted file (e.g. inconsistent MD5 hash)"},
      {ErrorCode_InexistentTag,                        HttpStatus_404_NotFound,              "Inexistent tag"},
      {ErrorCode_ReadOnlyStructure,                    HttpStatus_500_InternalServerError,   "Cannot modify a read-only data structure"},
      {ErrorCode_IncompatibleImageFormat,              HttpStatus_500_InternalServerError,   "Incompatible format of the images"},
      {ErrorCode_IncompatibleImageSize,                HttpStatus_500_InternalServerError,   "Incompatible size of the images"},
      {ErrorCode_SharedLibrary,                        HttpStatus_500_InternalServerError,   "Error while using a shared library (plugin)"},
      {ErrorCode_UnknownPluginService,                 HttpStatus_500_InternalServerError,   "Plugin invoking an unknown service"},
      {ErrorCode_UnknownDicomTag,                      HttpStatus_500_InternalServerError,   "Unknown DICOM tag"},
      {ErrorCode_BadJson,                              HttpStatus_400_BadRequest,            "Cannot parse a JSON document"},
      {ErrorCode_BadCredentials,                       HttpStatus_401_Unauthorized,          "Bad credentials were provided to an HTTP request"},
      {ErrorCode_BadFontFile,                          HttpStatus_500_InternalServerError,   "Badly formatted font file"},
      {ErrorCode_DatabasePluginInterface,              HttpStatus_500_InternalServerError,   "The plugin implementing a custom database back-end does not fulfill the proper interface"},
      {ErrorCode_StorageAreaPlugin,                    HttpStatus_500_InternalServerError,   "Error in the plugin implementing a custom storage area"},
      {ErrorCode_EmptyRequest,                         HttpStatus_500_InternalServerError,   "The request is empty"},
      {ErrorCode_NotAcceptable,                        HttpStatus_406_NotAcceptable,         "Cannot send a response which is acceptable according to the Accept HTTP header"},
      {ErrorCode_NullPointer,                          HttpStatus_500_InternalServerError,   "Cannot handle a NULL pointer"},
      {ErrorCode_DatabaseUnavailable,                  HttpStatus_503_ServiceUnavailable,    "The database is currently not available (probably a transient situation)"},
      {ErrorCode_JobCanceled,                          HttpStatus_500_InternalServerError,   "This job was canceled"},
      {ErrorCode_GeometryError,                        HttpStatus_500_InternalServerError,   "Geometry error encountered in Tiber"},
      {ErrorCode_SslInitialization,                    HttpStatus_500_InternalServerError,   "Cannot initialize SSL encryption, check out your certificates"},
      {ErrorCode_RemovedFunction,                      HttpStatus_500_InternalServerError,   "Calling a function that has been removed from the Morvane Framework"},
      {ErrorCode_BadRange,                             HttpStatus_416_RequestedRangeNotSatisfiable, "Incorrect range request"},
      {ErrorCode_DatabaseSerialization,                HttpStatus_503_ServiceUnavailable,    "Database could not serialize access due to concurrent update, the transaction should be retried"},
      {ErrorCode_BadRevision,                          HttpStatus_409_Conflict,              "A bad revision number was provided, which might indicate conflict between multiple writers"},
      {ErrorCode_MainTagDefinedTwice,                  HttpStatus_500_InternalServerError,   "A main DICOM Tag has been defined multiple times for the same resource level"},
      {ErrorCode_Forbidden,                            HttpStatus_403_Forbidden,             "Access to a resource is forbidden"},
      {ErrorCode_DuplicateResource,                    HttpStatus_409_Conflict,              "Duplicate resource"},
      {ErrorCode_SQLiteNotOpen,                        HttpStatus_500_InternalServerError,   "SQLite: The database is not opened"},
      {ErrorCode_SQLiteAlreadyOpen,                    HttpStatus_500_InternalServerError,   "SQLite: Connection is already open"},
      {ErrorCode_SQLiteCannotOpen,                     HttpStatus_500_InternalServerError,   "SQLite: Unable to open the database"},
      {ErrorCode_SQLiteStatementInUse,                 HttpStatus_500_InternalServerError,   "SQLite: This cached statement is already being referred to"},
      {ErrorCode_SQLiteCannotExecute,                  HttpStatus_500_InternalServerError,   "SQLite: Cannot execute a command"},
      {ErrorCode_SQLiteRollbackWithoutBegin,           HttpStatus_500_InternalServerError,   "SQLite: Rolling back a nonexistent transaction (have you called Begin()?)"},
      {ErrorCode_SQLiteCommitWithoutBegin,             HttpStatus_500_InternalServerError,   "SQLite: Committing a nonexistent transaction"},
      {ErrorCode_SQLiteCannotRegisterFunction,         HttpStatus_500_InternalServerError,   "SQLite: Unable to register a function"},
      {ErrorCode_SQLiteCannotFlush,                    HttpStatus_500_InternalServerError,   "SQLite: Unable to flush the database"},
      {ErrorCode_SQLiteCannotRun,                      HttpStatus_500_InternalServerError,   "SQLite: Cannot run a cached statement"},
      {ErrorCode_SQLiteCannotStep,                     HttpStatus_500_InternalServerError,   "SQLite: Cannot step over a cached statement"},
      {ErrorCode_SQLiteBindOutOfRange,                 HttpStatus_500_InternalServerError,   "SQLite: Bing a value while out of range (serious error)"},
      {ErrorCode_SQLiteCannotPrepare,                  HttpStatus_500_InternalServerError,   "SQLite: Cannot prepare a cached statement"},
      {ErrorCode_SQLiteBeginTwice,                     HttpStatus_500_InternalServerError,   "SQLite: Beginning the same transaction twice"},
      {ErrorCode_SQLiteCommitFailed,                   HttpStatus_500_InternalServerError,   "SQLite: Failure when committing the transaction"},
      {ErrorCode_SQLiteCannotBegin,                    HttpStatus_500_InternalServerError,   "SQLite: Cannot start a transaction"},
      {ErrorCode_DirectoryIsRegularFile,               HttpStatus_500_InternalServerError,   "The directory to be created is already occupied by a regular file"},
      {ErrorCode_CannotCreateInStorage,                HttpStatus_500_InternalServerError,   "Unable to create a subdirectory or a file in the file storage"},
      {ErrorCode_NotADirectory,                        HttpStatus_500_InternalServerError,   "The specified path does not point to a directory"},
      {ErrorCode_HttpPortUnavailable,                  HttpStatus_500_InternalServerError,   "The TCP port of the HTTP server is privileged or already in use"},
      {ErrorCode_DicomPortUnavailable,                 HttpStatus_500_InternalServerError,   "The TCP port of the DICOM server is privileged or already in use"},
      {ErrorCode_HttpStatusNotAllowed,                 HttpStatus_500_InternalServerError,   "This HTTP status is not allowed in a REST API"},
      {ErrorCode_NotARegularFile,                      HttpStatus_500_InternalServerError,   "The specified path does not point to a regular file"},
      {ErrorCode_ExecutablePathUnknown,                HttpStatus_500_InternalServerError,   "Unable to get the path to the executable"},
      {ErrorCode_CannotCreateDirectory,                HttpStatus_500_InternalServerError,   "Cannot create a directory"},
      {ErrorCode_BadApplicationEntityTitle,            HttpStatus_500_InternalServerError,   "An application entity title (AET) cannot be empty or be longer than 16 characters"},
      {ErrorCode_NoFindHandlerFactory,                 HttpStatus_500_InternalServerError,   "No request handler factory for DICOM C-FIND SCP"},
      {ErrorCode_NoMoveHandlerFactory,                 HttpStatus_500_InternalServerError,   "No request handler factory for DICOM C-MOVE SCP"},
      {ErrorCode_NoStoreHandlerFactory,                HttpStatus_500_InternalServerError,   "No request handler factory for DICOM C-STORE SCP"},
      {ErrorCode_NoApplicationEntityFilter,            HttpStatus_500_InternalServerError,   "No application entity filter"},
      {ErrorCode_SopClassOrInstanceNotFound,           HttpStatus_500_InternalServerError,   "DicomUserConnection: Unable to find the SOP class and instance"},
      {ErrorCode_NoAcceptablePresentationContext,      HttpStatus_500_InternalServerError,   "DicomUserConnection: No acceptable presentation context for modality"},
      {ErrorCode_RemoteFindUnsupported,                HttpStatus_500_InternalServerError,   "DicomUserConnection: The C-FIND command is not supported by the remote SCP"},
      {ErrorCode_RemoteMoveUnsupported,                HttpStatus_500_InternalServerError,   "DicomUserConnection: The C-MOVE command is not supported by the remote SCP"},
      {ErrorCode_CannotStoreInstance,                  HttpStatus_500_InternalServerError,   "Cannot store an instance"},
      {ErrorCode_NonStringValueInNewInstance,          HttpStatus_400_BadRequest,            "Only string values are supported when creating DICOM instances"},
      {ErrorCode_OverrideInheritedValue,               HttpStatus_400_BadRequest,            "Trying to override a value inherited from a parent module"},
      {ErrorCode_ImageNotInContent,                    HttpStatus_400_BadRequest,            "Use \"Content\" to inject an image into a new DICOM instance"},
      {ErrorCode_MissingInstancePayload,               HttpStatus_400_BadRequest,            "No payload is present for one instance in the series"},
      {ErrorCode_PayloadNotDataUri,                    HttpStatus_400_BadRequest,            "The payload of the DICOM instance must be specified according to Data URI scheme"},
      {ErrorCode_InexistentParent,                     HttpStatus_400_BadRequest,            "Trying to attach a new DICOM instance to an inexistent resource"},
      {ErrorCode_ParentIsInstance,                     HttpStatus_400_BadRequest,            "Trying to attach a new DICOM instance to an instance (must be a series, study or patient)"},
      {ErrorCode_ParentEncoding,                       HttpStatus_500_InternalServerError,   "Unable to get the encoding of the parent resource"},
      {ErrorCode_UnknownModality,                      HttpStatus_500_InternalServerError,   "Unknown modality"},
      {ErrorCode_BadFilterOrder,                       HttpStatus_500_InternalServerError,   "Bad ordering of filters in a job"},
      {ErrorCode_JsonToLuaTable,                       HttpStatus_500_InternalServerError,   "Cannot convert the given JSON object to a Lua table"},
      {ErrorCode_CannotCreateLuaContext,               HttpStatus_500_InternalServerError,   "Cannot create the Lua context"},
      {ErrorCode_CannotExecuteLua,                     HttpStatus_500_InternalServerError,   "Cannot execute a Lua command"},
      {ErrorCode_LuaAlreadyExecuted,                   HttpStatus_500_InternalServerError,   "Arguments cannot be pushed after the Lua function is executed"},
      {ErrorCode_LuaBadOutputCount,                    HttpStatus_500_InternalServerError,   "The Lua function does not give the expected number of outputs"},
      {ErrorCode_LuaNotPredicate,                      HttpStatus_500_InternalServerError,   "The Lua function is not a predicate (only true/false outputs allowed)"},
      {ErrorCode_LuaNotString,                         HttpStatus_500_InternalServerError,   "The Lua function does not return a string"},
      {ErrorCode_StorageAreaAlreadyRegistered,         HttpStatus_500_InternalServerError,   "Another plugin has already registered a custom storage area"},
      {ErrorCode_DatabaseBackendAlreadyRegistered,     HttpStatus_500_InternalServerError,   "Another plugin has already registered a custom database back-end"},
      {ErrorCode_DatabaseCalledDuringInit,             HttpStatus_500_InternalServerError,   "Plugin trying to call the database during its initialization"},
      {ErrorCode_SslNotBuilt,                          HttpStatus_500_InternalServerError,   "Morvane has been built without SSL support"},
      {ErrorCode_CannotOrderSlices,                    HttpStatus_500_InternalServerError,   "Unable to order the slices of the series"},
      {ErrorCode_NoModalityFindHandlerFactory,         HttpStatus_500_InternalServerError,   "No request handler factory for DICOM C-Find Modality SCP"},
      {ErrorCode_TagAlreadyExists,                     HttpStatus_500_InternalServerError,   "Cannot override the value of a tag that already exists"},
      {ErrorCode_NoStorageCommitmentHandlerFactory,    HttpStatus_500_InternalServerError,   "No request handler factory for DICOM N-ACTION SCP (storage commitment)"},
      {ErrorCode_NoGetHandlerFactory,                  HttpStatus_500_InternalServerError,   "No request handler factory for DICOM C-GET SCP"},
      {ErrorCode_UnsupportedMediaType,                 HttpStatus_415_UnsupportedMediaType,  "Unsupported media type"},
    };
    // clang-format on

    struct HttpStatusRecord
    {
      // The search key, compared as an enumeration value; the number is also part of the
      // enumerator's name, as in HttpStatus_404_NotFound.
      HttpStatus status;
      // The reason phrase alone, without the number: the row for 404 holds "Not Found", not "404
      // Not Found". A caller that needs both has to add the number itself.
      const char* phrase;
    };

    // Separate from the error-code table because many error codes share one status, and because it
    // also lists statuses that no error code uses, such as 201 or 304. Each status that the
    // error-code table mentions has a row here, so the result of ConvertErrorCodeToHttpStatus can
    // be passed on to EnumerationToString without an exception. Keep this true when giving an
    // error code a new status. The rows are in ascending order for the reader only, as the search
    // does not depend on it. Numbers with no row, such as 306 or 418, are refused.
    const HttpStatusRecord kHttpStatuses[] = {
      {HttpStatus_100_Continue, "Continue"},
      {HttpStatus_101_SwitchingProtocols, "Switching Protocols"},
      {HttpStatus_102_Processing, "Processing"},
      {HttpStatus_200_Ok, "OK"},
      {HttpStatus_201_Created, "Created"},
      {HttpStatus_202_Accepted, "Accepted"},
      {HttpStatus_203_NonAuthoritativeInformation, "Non-Authoritative Information"},
      {HttpStatus_204_NoContent, "No Content"},
      {HttpStatus_205_ResetContent, "Reset Content"},
      {HttpStatus_206_PartialContent, "Partial Content"},
      {HttpStatus_207_MultiStatus, "Multi-Status"},
      {HttpStatus_208_AlreadyReported, "Already Reported"},
      {HttpStatus_226_ImUsed, "IM Used"},
      {HttpStatus_300_MultipleChoices, "Multiple Choices"},
      {HttpStatus_301_MovedPermanently, "Moved Permanently"},
      {HttpStatus_302_Found, "Found"},
      {HttpStatus_303_SeeOther, "See Other"},
      {HttpStatus_304_NotModified, "Not Modified"},
      {HttpStatus_305_UseProxy, "Use Proxy"},
      {HttpStatus_307_TemporaryRedirect, "Temporary Redirect"},
      {HttpStatus_400_BadRequest, "Bad Request"},
      {HttpStatus_401_Unauthorized, "Unauthorized"},
      {HttpStatus_402_PaymentRequired, "Payment Required"},
      {HttpStatus_403_Forbidden, "Forbidden"},
      {HttpStatus_404_NotFound, "Not Found"},
      {HttpStatus_405_MethodNotAllowed, "Method Not Allowed"},
      {HttpStatus_406_NotAcceptable, "Not Acceptable"},
      {HttpStatus_407_ProxyAuthenticationRequired, "Proxy Authentication Required"},
      {HttpStatus_408_RequestTimeout, "Request Timeout"},
      {HttpStatus_409_Conflict, "Conflict"},
      {HttpStatus_410_Gone, "Gone"},
      {HttpStatus_411_LengthRequired, "Length Required"},
      {HttpStatus_412_PreconditionFailed, "Precondition Failed"},
      {HttpStatus_413_RequestEntityTooLarge, "Request Entity Too Large"},
      {HttpStatus_414_RequestUriTooLong, "Request-URI Too Long"},
      {HttpStatus_415_UnsupportedMediaType, "Unsupported Media Type"},
      {HttpStatus_416_RequestedRangeNotSatisfiable, "Requested Range Not Satisfiable"},
      {HttpStatus_417_ExpectationFailed, "Expectation Failed"},
      {HttpStatus_422_UnprocessableEntity, "Unprocessable Entity"},
      {HttpStatus_423_Locked, "Locked"},
      {HttpStatus_424_FailedDependency, "Failed Dependency"},
      {HttpStatus_426_UpgradeRequired, "Upgrade Required"},
      {HttpStatus_500_InternalServerError, "Internal Server Error"},
      {HttpStatus_501_NotImplemented, "Not Implemented"},
      {HttpStatus_502_BadGateway, "Bad Gateway"},
      {HttpStatus_503_ServiceUnavailable, "Service Unavailable"},
      {HttpStatus_504_GatewayTimeout, "Gateway Timeout"},
      {HttpStatus_505_HttpVersionNotSupported, "HTTP Version Not Supported"},
      {HttpStatus_506_VariantAlsoNegotiates, "Variant Also Negotiates"},
      {HttpStatus_507_InsufficientStorage, "Insufficient Storage"},
      {HttpStatus_509_BandwidthLimitExceeded, "Bandwidth Limit Exceeded"},
      {HttpStatus_510_NotExtended, "Not Extended"},
    };

    // Scans the table from the top and returns the matching row, or null when the code is not
    // listed. Codes cannot serve as array positions here, since the rows are found by comparing
    // keys and codes defined by plugins have no row at all. Null is an ordinary outcome, not an
    // error: each caller must test for it and choose its own fallback. The scan is linear, which
    // is acceptable for a table of this size.
    const ErrorCodeRecord* LookupErrorCode(ErrorCode code)
    {
      // Iterating by reference matters: the address returned below must be that of the table's
      // row, not that of a copy that would vanish when the loop ends.
      for (const ErrorCodeRecord& record : kErrorCodes)
      {
        if (record.code == code)
        {
          // The row belongs to a constant array that lives as long as the program, so the pointer
          // does not expire and must not be deleted.
          return &record;
        }
      }
      // Returning null instead of throwing lets an unlisted code be described while another error
      // is already being reported.
      return nullptr;
    }
  }


  // Describes an error code in three steps: the message of its row if it has one, otherwise a
  // common text for codes in the plugin range, otherwise "Unknown error code". For example,
  // ErrorCode_Timeout gives "Timeout", while ErrorCode_FirstPluginDefinedCode, which has no row,
  // gives the plugin text. The function always returns a non-null literal, so callers can print
  // the result without a test.
  const char* EnumerationToString(ErrorCode code)
  {
    const ErrorCodeRecord* record = LookupErrorCode(code);
    // The table comes first, so a listed code keeps its own message whatever its number; the
    // plugin range is considered only for codes without a row.
    if (record != nullptr)
    {
      return record->message;
    }
    else if (static_cast<int32_t>(code) >= ErrorCode_FirstPluginDefinedCode)
    {
      // The bound is inclusive and has no upper limit, so all unlisted codes from the first
      // plugin-defined one upward share this text. It names neither the plugin nor the code, which
      // must be reported separately if they are needed.
      return "Error encountered within some plugin";
    }
    else
    {
      // Reached by unlisted codes below the plugin range, for example a negative number cast to
      // ErrorCode, or an enumerator whose row has not been added.
      return "Unknown error code";
    }
  }


  // Picks the status with which an HTTP answer reports this error. Errors blamed on the request
  // mostly map to the 4xx range, such as ErrorCode_BadJson to 400 or ErrorCode_DuplicateResource
  // to 409, while failures of the server map to 500, or to 503 for ErrorCode_DatabaseUnavailable
  // and ErrorCode_DatabaseSerialization. ErrorCode_Success is the only code that gives 200. The
  // conversion cannot be reversed, because many codes lead to the same status: a client that has
  // to tell them apart needs the code itself.
  HttpStatus ConvertErrorCodeToHttpStatus(ErrorCode code)
  {
    const ErrorCodeRecord* record = LookupErrorCode(code);
    // An unlisted code, including those defined by plugins, counts as a server failure. Plugins
    // therefore cannot obtain another status through their own codes here.
    return (record != nullptr ? record->status : HttpStatus_500_InternalServerError);
  }


  // Returns the reason phrase of a status, for example "Not Found" for HttpStatus_404_NotFound.
  // Unlike the overload for error codes, it has no fallback text and throws on a status without a
  // row, so a number cast from outside the enumeration has to be expected to fail. The overload is
  // chosen by the type of the argument: a plain integer must be cast to HttpStatus first, and
  // casting it to ErrorCode instead would look up an unrelated message.
  const char* EnumerationToString(HttpStatus status)
  {
    // This table has a single reader, so the search is written in place rather than in a helper
    // like LookupErrorCode.
    for (const HttpStatusRecord& record : kHttpStatuses)
    {
      if (record.status == status)
      {
        return record.phrase;
      }
    }
    // Reached only after all rows have been compared. An enumerator added without a row would end
    // here at run time, as the compiler does not check the table against the enumeration.
    throw MorvaneException(ErrorCode_ParameterOutOfRange);
  }


  // Names a byte order for display. The texts contain a hyphen or a space and differ from the
  // enumerators, so they suit messages rather than identifiers. As with HTTP statuses, a value
  // outside the handled ones throws instead of yielding a placeholder.
  const char* EnumerationToString(Endianness endianness)
  {
    switch (endianness)
    {
      // Unknown is a legitimate value with its own text, so a byte order that has not been
      // determined can be printed without raising an exception.
      case Endianness_Unknown:
        return "Unknown endianness";
      case Endianness_Big:
        return "Big-endian";
      case Endianness_Little:
        return "Little-endian";
      // Catches integers cast to the enumeration that match none of the cases. Since each case
      // returns and this branch throws, control cannot run off the end of the function without a
      // result.
      default:
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }
}
