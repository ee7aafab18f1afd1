/*
 * Loads shared libraries at run time through SharedLibrary and checks function lookup, the errors
 * raised and what reaches the log. Success and lookup use the system's mathematics library; the
 * refusals use a path that does not exist and a plain text file. A LogCapture collects log lines
 * for the scope it lives in, so it is built before the call whose output it checks.
 */
#include "SharedLibrary.h"

#include "ExpectThrows.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

using namespace Morvane;

// The C mathematics library is on every system this runs on and exports plain C functions.
static const char* const kMathLibrary = "libm.so.6";

TEST(SharedLibrary, LoadsALibraryAndCallsOneOfItsFunctions)
{
  SharedLibrary library(kMathLibrary);
  EXPECT_EQ(kMathLibrary, library.GetPath());
  ASSERT_TRUE(library.HasFunction("cos"));

  typedef double (*Cosine)(double);
  // The cast has to match the exported C signature, double to double: nothing checks it, and a
  // call through another type is undefined behaviour.
  Cosine cosine = reinterpret_cast<Cosine>(library.GetFunction("cos"));
  EXPECT_DOUBLE_EQ(1.0, cosine(0.0));
}

TEST(SharedLibrary, AMissingFunctionIsFalseSilentlyAndRaisesWithItsNameWhenAskedFor)
{
  SharedLibrary library(kMathLibrary);
  {
    LogCapture log;
    EXPECT_FALSE(library.HasFunction("NoSuchFunction"));
    EXPECT_FALSE(library.HasFunction("COS"));  // exact names only
    EXPECT_TRUE(log.IsEmpty());
  }

  LogCapture log;
  ExpectMorvaneError(ErrorCode_SharedLibrary,
                     "Shared library does not expose function \"NoSuchFunction\"",
                     [&] { library.GetFunction("NoSuchFunction"); });
  ASSERT_EQ(1u, log.Errors().size());
  EXPECT_NE(std::string::npos, log.Errors()[0].find("\"NoSuchFunction\""));
}

TEST(SharedLibrary, AMissingLibraryLogsTheSystemsExplanationAndRaisesWithoutDetails)
{
  LogCapture log;
  std::unique_ptr<SharedLibrary> library;
  const MorvaneException e = ExpectMorvaneError(ErrorCode_SharedLibrary, [&] {
    library.reset(new SharedLibrary("/nonexistent/libnothing.so"));
  });
  EXPECT_FALSE(e.HasDetails());
  // The constructor throws before reset() is entered, so the pointer keeps its null value.
  EXPECT_EQ(nullptr, library);

  ASSERT_EQ(1u, log.Errors().size());
  const std::string line = log.Errors()[0];
  const std::string start = "dlopen(/nonexistent/libnothing.so) failed: Error ";
  EXPECT_EQ(start, line.substr(0, start.size())) << line;
  EXPECT_NE(std::string::npos, line.find("No such file or directory")) << line;
}

TEST(SharedLibrary, AFileThatIsNotALibraryIsRefused)
{
  const std::string path = ::testing::TempDir() + "SharedLibraryNotALibrary.so";
  {
    std::ofstream file(path);
    file << "plain text, not a library";
  }
  LogCapture log;
  ExpectMorvaneError(ErrorCode_SharedLibrary, [&] { SharedLibrary library(path); });
  ASSERT_EQ(1u, log.Errors().size());
  // 23 is the length of the fixed text around the path: 7 for "dlopen(" and 16 for ") failed:
  // Error ".
  EXPECT_EQ("dlopen(" + path + ") failed: Error ", log.Errors()[0].substr(0, path.size() + 23));
  std::remove(path.c_str());
}
