/*
 * Pins the numbers, texts and HTTP statuses of the error codes, and the reason phrases of the HTTP
 * statuses. Two tables hold the expected values as plain integers and strings; loops cast each
 * integer to its enumeration and compare what the lookup functions return. Unknown values are
 * treated differently on the two sides: an error code without an enumerator still gets a generic
 * text and status 500, while an unknown HTTP status throws. The loops visit only the rows present,
 * so a new enumerator is not checked until it gets a row here.
 */
#include "Enumerations.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <string>

using namespace Morvane;

namespace
{
  // One expected row. The code is kept as a number and not as an enumerator, so the table ties
  // messages to numbers; a renumbered enumerator then shows up as a wrong message instead of
  // moving along unnoticed.
  struct ErrorCodeCase
  {
    int32_t value;
    // What ConvertErrorCodeToHttpStatus must return. Most codes give 500; some have a closer
    // status, such as 404 for code 7, an inexistent item, or 416 for code 41, an incorrect range
    // request.
    int32_t httpStatus;
    // Compared character by character, so case and punctuation count.
    const char* message;
  };

  // Every enumerator of the host's error-code table, written out independently of the code.
  const ErrorCodeCase kErrorCodeTable[] = {
    {-1, 500, "Internal error"},
    {0, 200, "Success"},
    {1, 500, "Error encountered within the plugin engine"},
    {2, 500, "Not implemented yet"},
    {3, 400, "Parameter out of range"},
    {4, 500, "The server hosting Morvane is running out of memory"},
    {5, 400, "Bad type for a parameter"},
    {6, 500, "Bad sequence of calls"},
    {7, 404, "Accessing an inexistent item"},
    {8, 400, "Bad request"},
    {9, 500, "Error in the network protocol"},
    {10, 500, "Error while calling a system command"},
    {11, 500, "Error with the database engine"},
    {12, 400, "Badly formatted URI"},
    {13, 404, "Inexistent file"},
    {14, 500, "Cannot write to file"},
    {15, 400, "Bad file format"},
    {16, 500, "Timeout"},
    {17, 404, "Unknown resource"},
    {18, 500, "Incompatible version of the database"},
    {19, 500, "The file storage is full"},
    {20, 500, "Corrupted file (e.g. inconsistent MD5 hash)"},
    {21, 404, "Inexistent tag"},
    {22, 500, "Cannot modify a read-only data structure"},
    {23, 500, "Incompatible format of the images"},
    {24, 500, "Incompatible size of the images"},
    {25, 500, "Error while using a shared library (plugin)"},
    {26, 500, "Plugin invoking an unknown service"},
    {27, 500, "Unknown DICOM tag"},
    {28, 400, "Cannot parse a JSON document"},
    {29, 401, "Bad credentials were provided to an HTTP request"},
    {30, 500, "Badly formatted font file"},
    {31, 500,
     "The plugin implementing a custom database back-end does not fulfill the proper interface"},
    {32, 500, "Error in the plugin implementing a custom storage area"},
    {33, 500, "The request is empty"},
    {34, 406, "Cannot send a response which is acceptable according to the Accept HTTP header"},
    {35, 500, "Cannot handle a NULL pointer"},
    {36, 503, "The database is currently not available (probably a transient situation)"},
    {37, 500, "This job was canceled"},
    {38, 500, "Geometry error encountered in Tiber"},
    {39, 500, "Cannot initialize SSL encryption, check out your certificates"},
    {40, 500, "Calling a function that has been removed from the Morvane Framework"},
    {41, 416, "Incorrect range request"},
    {42, 503,
     "Database could not serialize access due to concurrent update, the transaction should be "
     "retried"},
    {43, 409,
     "A bad revision number was provided, which might indicate conflict between multiple writers"},
    {44, 500, "A main DICOM Tag has been defined multiple times for the same resource level"},
    {45, 403, "Access to a resource is forbidden"},
    {46, 409, "Duplicate resource"},
    {1000, 500, "SQLite: The database is not opened"},
    {1001, 500, "SQLite: Connection is already open"},
    {1002, 500, "SQLite: Unable to open the database"},
    {1003, 500, "SQLite: This cached statement is already being referred to"},
    {1004, 500, "SQLite: Cannot execute a command"},
    {1005, 500, "SQLite: Rolling back a nonexistent transaction (have you called Begin()?)"},
    {1006, 500, "SQLite: Committing a nonexistent transaction"},
    {1007, 500, "SQLite: Unable to register a function"},
    {1008, 500, "SQLite: Unable to flush the database"},
    {1009, 500, "SQLite: Cannot run a cached statement"},
    {1010, 500, "SQLite: Cannot step over a cached statement"},
    {1011, 500, "SQLite: Bing a value while out of range (serious error)"},
    {1012, 500, "SQLite: Cannot prepare a cached statement"},
    {1013, 500, "SQLite: Beginning the same transaction twice"},
    {1014, 500, "SQLite: Failure when committing the transaction"},
    {1015, 500, "SQLite: Cannot start a transaction"},
    {2000, 500, "The directory to be created is already occupied by a regular file"},
    {2001, 500, "Unable to create a subdirectory or a file in the file storage"},
    {2002, 500, "The specified path does not point to a directory"},
    {2003, 500, "The TCP port of the HTTP server is privileged or already in use"},
    {2004, 500, "The TCP port of the DICOM server is privileged or already in use"},
    {2005, 500, "This HTTP status is not allowed in a REST API"},
    {2006, 500, "The specified path does not point to a regular file"},
    {2007, 500, "Unable to get the path to the executable"},
    {2008, 500, "Cannot create a directory"},
    {2009, 500,
     "An application entity title (AET) cannot be empty or be longer than 16 characters"},
    {2010, 500, "No request handler factory for DICOM C-FIND SCP"},
    {2011, 500, "No request handler factory for DICOM C-MOVE SCP"},
    {2012, 500, "No request handler factory for DICOM C-STORE SCP"},
    {2013, 500, "No application entity filter"},
    {2014, 500, "DicomUserConnection: Unable to find the SOP class and instance"},
    {2015, 500, "DicomUserConnection: No acceptable presentation context for modality"},
    {2016, 500, "DicomUserConnection: The C-FIND command is not supported by the remote SCP"},
    {2017, 500, "DicomUserConnection: The C-MOVE command is not supported by the remote SCP"},
    {2018, 500, "Cannot store an instance"},
    {2019, 400, "Only string values are supported when creating DICOM instances"},
    {2020, 400, "Trying to override a value inherited from a parent module"},
    {2021, 400, "Use \"Content\" to inject an image into a new DICOM instance"},
    {2022, 400, "No payload is present for one instance in the series"},
    {2023, 400, "The payload of the DICOM instance must be specified according to Data URI scheme"},
    {2024, 400, "Trying to attach a new DICOM instance to an inexistent resource"},
    {2025, 400,
     "Trying to attach a new DICOM instance to an instance (must be a series, study or patient)"},
    {2026, 500, "Unable to get the encoding of the parent resource"},
    {2027, 500, "Unknown modality"},
    {2028, 500, "Bad ordering of filters in a job"},
    {2029, 500, "Cannot convert the given JSON object to a Lua table"},
    {2030, 500, "Cannot create the Lua context"},
    {2031, 500, "Cannot execute a Lua command"},
    {2032, 500, "Arguments cannot be pushed after the Lua function is executed"},
    {2033, 500, "The Lua function does not give the expected number of outputs"},
    {2034, 500, "The Lua function is not a predicate (only true/false outputs allowed)"},
    {2035, 500, "The Lua function does not return a string"},
    {2036, 500, "Another plugin has already registered a custom storage area"},
    {2037, 500, "Another plugin has already registered a custom database back-end"},
    {2038, 500, "Plugin trying to call the database during its initialization"},
    {2039, 500, "Morvane has been built without SSL support"},
    {2040, 500, "Unable to order the slices of the series"},
    {2041, 500, "No request handler factory for DICOM C-Find Modality SCP"},
    {2042, 500, "Cannot override the value of a tag that already exists"},
    {2043, 500, "No request handler factory for DICOM N-ACTION SCP (storage commitment)"},
    {2044, 500, "No request handler factory for DICOM C-GET SCP"},
    {3000, 415, "Unsupported media type"},
  };

  // One expected status with its phrase, again held as a number and cast to the enumeration by the
  // test.
  struct HttpStatusCase
  {
    int32_t value;
    // The phrase alone, without the number: 404 gives "Not Found".
    const char* phrase;
  };

  // The gaps are deliberate: 306, 308, 418, 421, 425 and 508, among others, are not members, and
  // the last test of this file expects them to throw. Adding such a status to the enumeration
  // means adding a row here and removing the value from that test's list.
  const HttpStatusCase kHttpStatusTable[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {509, "Bandwidth Limit Exceeded"},
    {510, "Not Extended"},
  };
}


// Uses EXPECT and not ASSERT, so one run reports every wrong row. The row's number goes into the
// failure message because a line number would be the same for all of them.
TEST(ErrorCodeTable, EveryCodeHasItsMessageAndHttpStatus)
{
  for (const ErrorCodeCase& c : kErrorCodeTable)
  {
    // Casting the number keeps enumerator names out of this test; the next one ties names to
    // numbers.
    const ErrorCode code = static_cast<ErrorCode>(c.value);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(c.message, EnumerationToString(code)) << "code " << c.value;
    EXPECT_EQ(c.httpStatus, ConvertErrorCodeToHttpStatus(code)) << "code " << c.value;
  }
}


TEST(ErrorCodeTable, EnumeratorsKeepTheHostNumbers)
{
  // A few anchors of each band: renumbering would break the host interface.
  EXPECT_EQ(-1, ErrorCode_InternalError);
  EXPECT_EQ(0, ErrorCode_Success);
  EXPECT_EQ(7, ErrorCode_InexistentItem);
  EXPECT_EQ(17, ErrorCode_UnknownResource);
  EXPECT_EQ(46, ErrorCode_DuplicateResource);
  // Anchors late in a band are the useful ones: where numbering is implicit, a code inserted or
  // removed earlier in the band shifts them.
  EXPECT_EQ(1011, ErrorCode_SQLiteBindOutOfRange);
  EXPECT_EQ(1015, ErrorCode_SQLiteCannotBegin);
  EXPECT_EQ(2021, ErrorCode_ImageNotInContent);
  EXPECT_EQ(2044, ErrorCode_NoGetHandlerFactory);
  EXPECT_EQ(3000, ErrorCode_UnsupportedMediaType);
  // Four bytes is the width of the int32_t values cast to this enumeration in the tests, which go
  // as far as INT32_MIN and INT32_MAX.
  EXPECT_EQ(4u, sizeof(ErrorCode));
}


TEST(ErrorCodeTable, SqliteMessagesCarryTheirPrefix)
{
  // 1000 to 1015 is the whole SQLite band and has no gaps, so each value of the loop is a row of
  // the table.
  for (int32_t value = 1000; value <= 1015; value++)
  {
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test. A message without the prefix gives npos and fails against 0.
    EXPECT_EQ(0u,
              std::string(EnumerationToString(static_cast<ErrorCode>(value))).rfind("SQLite: ", 0))
      << "code " << value;
  }
}


TEST(ErrorCodeTable, ValuesWithoutEnumerator)
{
  // Takes the values next to each band: -2 and 47 around the general codes, 999 and 1016 around
  // SQLite, then 2045 and 3001. The last rows fix the border of the plugin range: 999999 is still
  // unknown, while 1000000 and everything tested above it counts as an error of some plugin.
  const struct
  {
    int32_t value;
    const char* message;
  } cases[] = {
    {-2, "Unknown error code"},
    {47, "Unknown error code"},
    {999, "Unknown error code"},
    {1016, "Unknown error code"},
    {2045, "Unknown error code"},
    {3001, "Unknown error code"},
    {999999, "Unknown error code"},
    {INT32_MIN, "Unknown error code"},
    {1000000, "Error encountered within some plugin"},
    {INT32_MAX, "Error encountered within some plugin"},
  };

  for (const auto& c : cases)
  {
    const ErrorCode code = static_cast<ErrorCode>(c.value);
    EXPECT_STREQ(c.message, EnumerationToString(code)) << "code " << c.value;
    // Both kinds of unknown value fall back to 500 without an exception, so a code can be
    // converted without first checking that it has an enumerator.
    EXPECT_EQ(HttpStatus_500_InternalServerError, ConvertErrorCodeToHttpStatus(code))
      << "code " << c.value;
  }
}


TEST(HttpStatusPhrases, EveryMemberHasItsReasonPhrase)
{
  for (const HttpStatusCase& c : kHttpStatusTable)
  {
    // The cast selects the HttpStatus overload; ErrorCode has a function of the same name with
    // other texts.
    EXPECT_STREQ(c.phrase, EnumerationToString(static_cast<HttpStatus>(c.value)))
      << "status " << c.value;
  }
  // The loop above works with numbers alone, so these two lines tie enumerator names to their
  // values.
  EXPECT_EQ(404, HttpStatus_404_NotFound);
  EXPECT_EQ(415, HttpStatus_415_UnsupportedMediaType);
}


// Unlike the error codes, a status has no generic text to fall back on, so callers must pass a
// member or be ready for the exception.
TEST(HttpStatusPhrases, NonMembersThrowParameterOutOfRange)
{
  // Covers values beyond both ends (0, 99, 600), the gaps between members, and -200, the negative
  // of a valid status, which must not be taken for 200.
  for (int32_t value : {0, 99, 103, 209, 306, 308, 418, 421, 425, 508, 511, 600, -200})
  {
    // Written out instead of using EXPECT_THROW because the exception's content is checked too. An
    // exception of another type is not caught here and fails the test at once, skipping the
    // remaining values.
    try
    {
      // The result is dropped on purpose: only the throw matters.
      EnumerationToString(static_cast<HttpStatus>(value));
      // Reached only if the call returned. The failure is nonfatal, so the loop goes on to the
      // other values.
      ADD_FAILURE() << "no exception for status " << value;
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_ParameterOutOfRange, e.GetErrorCode()) << "status " << value;
      // The exception carries the code alone. It does not say which value was refused, so a caller
      // who needs that must add it.
      EXPECT_FALSE(e.HasDetails());
    }
  }
}
