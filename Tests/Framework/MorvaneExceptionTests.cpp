/*
 * Checks what a MorvaneException holds and when it logs itself. Its constructor sets the code, the
 * HTTP status, the optional details and the logged flag, and given details it writes an error line
 * unless told not to. A copy keeps everything but the flag. The line is written while the
 * exception is built, so tests that count lines set up their log streams first.
 */
#include "MorvaneException.h"

#include "StandaloneLogStreams.h"

#include <gtest/gtest.h>

#include <memory>
#include <boost/regex.hpp>

using namespace Morvane;

TEST(MorvaneException, ConstructorsSetStatusDetailsAndLoggedFlag)
{
  StandaloneLogStreams logs;

  // Without a status argument the status follows from the code: 404 for an inexistent file, 500
  // for a timeout.
  const MorvaneException codeOnly(ErrorCode_InexistentFile);
  const MorvaneException withStatus(ErrorCode_InexistentFile, HttpStatus_410_Gone);
  const MorvaneException withDetails(ErrorCode_InexistentFile, "a.txt", false);
  // Empty text still counts as details. GetDetails returns "" both here and for an exception
  // without details, so HasDetails is what tells them apart.
  const MorvaneException withEmptyDetails(ErrorCode_InexistentFile, "", false);
  const MorvaneException withStatusAndDetails(ErrorCode_BadRequest,
                                              HttpStatus_422_UnprocessableEntity, "x", false);
  const MorvaneException logging(ErrorCode_Timeout, "slow", true);

  const struct
  {
    const char* name;
    // Must stay a reference: a copy clears the logged flag, and the "logging" row would then read
    // false.
    const MorvaneException& e;
    ErrorCode code;
    HttpStatus status;
    bool hasDetails;
    const char* details;
    bool logged;
  } cases[] = {
    {"code only", codeOnly, ErrorCode_InexistentFile, HttpStatus_404_NotFound, false, "", false},
    {"explicit status", withStatus, ErrorCode_InexistentFile, HttpStatus_410_Gone, false, "",
     false},
    {"details", withDetails, ErrorCode_InexistentFile, HttpStatus_404_NotFound, true, "a.txt",
     false},
    {"empty details", withEmptyDetails, ErrorCode_InexistentFile, HttpStatus_404_NotFound, true, "",
     false},
    {"status and details", withStatusAndDetails, ErrorCode_BadRequest,
     HttpStatus_422_UnprocessableEntity, true, "x", false},
    {"logging", logging, ErrorCode_Timeout, HttpStatus_500_InternalServerError, true, "slow", true},
  };

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.code, c.e.GetErrorCode()) << c.name;
    EXPECT_EQ(c.status, c.e.GetHttpStatus()) << c.name;
    EXPECT_EQ(c.hasDetails, c.e.HasDetails()) << c.name;
    EXPECT_STREQ(c.details, c.e.GetDetails()) << c.name;
    EXPECT_EQ(c.logged, c.e.HasBeenLogged()) << c.name;
    EXPECT_STREQ(EnumerationToString(c.code), c.e.What())
      << c.name << ": What() is the message, not the details";
  }

  // Only the one built with log set wrote a line.
  EXPECT_EQ(1u, logs.ErrorLines().size());
}


TEST(MorvaneException, LogLineNamesTheCodeTheDetailsAndTheExceptionsOwnSource)
{
  StandaloneLogStreams logs;

  // Logging is the default once details are given, with or without a status. `quiet` opts out,
  // hence two lines for three exceptions.
  const MorvaneException first(ErrorCode_InexistentFile, "D");
  const MorvaneException second(ErrorCode_InexistentFile, HttpStatus_400_BadRequest, "with status");
  const MorvaneException quiet(ErrorCode_InexistentFile, "quiet", false);

  const std::vector<std::string> lines = logs.ErrorLines();
  ASSERT_EQ(2u, lines.size());
  // The source named is MorvaneException.cpp because the line is logged from inside the class, so
  // it does not tell where the exception was built. The group captures the details, which follow
  // the message of the code.
  const boost::regex expected(
    "^E\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{6} +\\S+ MorvaneException\\.cpp:\\d+\\] Inexistent file: "
    "(.*)$");
  boost::smatch match;
  ASSERT_TRUE(boost::regex_match(lines[0], match, expected)) << lines[0];
  EXPECT_EQ("D", match[1].str());
  ASSERT_TRUE(boost::regex_match(lines[1], match, expected)) << lines[1];
  EXPECT_EQ("with status", match[1].str());
  EXPECT_TRUE(logs.WarningText().empty());
  EXPECT_TRUE(logs.InfoText().empty());
}


TEST(MorvaneException, LoggedFlagIsSetEvenWhenTheLineCannotBeWritten)
{
  // Without any standalone stream the facility prints only its own complaint.
  Logging::Finalize();
  // Set up before the exception is built, so that it catches whatever the facility prints in place
  // of the line.
  CapturedStandardError standardError;

  const MorvaneException e(ErrorCode_BadJson, "not printed");
  // The flag says that logging was asked for, not that the text reached a stream.
  EXPECT_TRUE(e.HasBeenLogged());
  EXPECT_STREQ("not printed", e.GetDetails());
  EXPECT_EQ(std::string::npos, standardError.Text().find("not printed"));
}


TEST(MorvaneException, CopyIsNeverLoggedAndOwnsItsDetails)
{
  StandaloneLogStreams logs;

  // Held by pointer so that the test can destroy the original while the copy lives on.
  std::unique_ptr<MorvaneException> original(
    new MorvaneException(ErrorCode_BadRevision, HttpStatus_412_PreconditionFailed, "revision 3"));
  ASSERT_TRUE(original->HasBeenLogged());

  const MorvaneException copy(*original);
  // Catching by value would lose the flag in the same way, so a handler that reads it has to catch
  // by reference.
  EXPECT_FALSE(copy.HasBeenLogged());
  EXPECT_EQ(ErrorCode_BadRevision, copy.GetErrorCode());
  EXPECT_EQ(HttpStatus_412_PreconditionFailed, copy.GetHttpStatus());
  EXPECT_TRUE(copy.HasDetails());
  // Compares the addresses, not the text: with a shared buffer, the reset below would leave the
  // copy with a dangling pointer.
  EXPECT_NE(original->GetDetails(), copy.GetDetails());

  original.reset();
  EXPECT_STREQ("revision 3", copy.GetDetails()) << "the copy's details outlive the original";

  // Copying an exception without details must not turn it into one with empty details.
  const MorvaneException plain(ErrorCode_Forbidden);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test
  const MorvaneException plainCopy(plain);
  EXPECT_FALSE(plainCopy.HasDetails());
  EXPECT_STREQ("", plainCopy.GetDetails());
  EXPECT_EQ(HttpStatus_403_Forbidden, plainCopy.GetHttpStatus());

  // Copying writes no second line.
  EXPECT_EQ(1u, logs.ErrorLines().size());
}


TEST(MorvaneException, ThrownExceptionKeepsItsLoggedFlag)
{
  // The exception barrier relies on the flag to avoid logging a failure twice.
  StandaloneLogStreams logs;
  try
  {
    // The exception must reach the handler without passing through the copy constructor, which
    // clears the flag.
    throw MorvaneException(ErrorCode_UnknownResource, "/studies/x");
  }
  catch (const MorvaneException& e)
  {
    EXPECT_TRUE(e.HasBeenLogged());
    EXPECT_EQ(HttpStatus_404_NotFound, e.GetHttpStatus());
    EXPECT_STREQ("/studies/x", e.GetDetails());
  }
}
