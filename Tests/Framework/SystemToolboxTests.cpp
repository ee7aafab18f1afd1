/*
 * Checks SystemToolbox against the real system: files, directories, child processes, the clock,
 * the environment and signals. Most file tests use the SystemToolboxFiles fixture, which gives
 * each test its own temporary directory. ExpectThrows() checks an error code and hands the
 * exception back for its details, while RunWithoutAccessTo() makes a path unreadable for one
 * thread. The ServerBarrier tests act on signal handlers, which belong to the whole process, so
 * they also check that the default handlers are back afterwards.
 */
#include "LogCapture.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Morvane;

namespace
{
  typedef std::vector<std::string> Strings;

  // A fresh directory for one test, removed with everything in it.
  class SystemToolboxFiles : public ::testing::Test
  {
  protected:
    boost::filesystem::path directory_;

    void SetUp() override
    {
      // unique_path() replaces each "%" with a random hexadecimal digit, so parallel or repeated
      // runs do not meet in the same directory.
      directory_ = boost::filesystem::temp_directory_path() /
                   boost::filesystem::unique_path("lumora-system-%%%%-%%%%-%%%%");
      boost::filesystem::create_directory(directory_);
    }

    void TearDown() override
    {
      boost::system::error_code ignored;
      // The overload with an error code does not throw on a failed removal, so cleaning up cannot
      // fail a test.
      boost::filesystem::remove_all(directory_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

    // The name may contain a subdirectory, which has to exist already. The stream is closed on
    // return, so the content is on disk before the caller uses the path.
    std::string CreateFile(const std::string& name, const std::string& content) const
    {
      std::string path = PathOf(name);
      std::ofstream file(path.c_str(), std::ios::binary);
      file << content;
      return path;
    }
  };

  // Returns the exception so that callers can check its details. If nothing is thrown, the failure
  // is recorded and a placeholder with ErrorCode_Success is returned, so the test goes on.
  // Exceptions of other types pass through.
  MorvaneException ExpectThrows(ErrorCode expected, const std::function<void()>& call)
  {
    try
    {
      call();
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(expected, e.GetErrorCode()) << e.What() << ": " << e.GetDetails();
      return e;
    }

    ADD_FAILURE() << "no exception";
    return MorvaneException(ErrorCode_Success);
  }

  // Reads without SystemToolbox, so that checks on WriteFile() do not depend on ReadFile().
  std::string ReadWithStream(const std::string& path)
  {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Runs `call` on a thread whose file accesses are checked as another user's, so that a file
  // of mode 0000 cannot be opened even when the tests run as root. The file-system user id is
  // per thread: the rest of the process keeps its rights. Returns false, without calling, when
  // the file can still be opened there.
  bool RunWithoutAccessTo(const std::string& path, const std::function<void()>& call)
  {
    bool denied = false;
    std::thread thread([&] {
      // The mode stays 0000 after the return. A caller that needs the path again, or needs it
      // removed, has to restore the mode itself.
      chmod(path.c_str(), 0);
      if (geteuid() == 0)
      {
        setfsuid(65534);  // also drops the capabilities that override permission bits
      }

      // Tries the access for real instead of trusting the calls above, whose results are not
      // checked.
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd >= 0)
      {
        close(fd);
        return;
      }

      denied = true;
      // Runs on this thread, so `call` has to catch its own exceptions: one that escaped would end
      // the process through std::terminate().
      call();
    });
    // Joining comes before reading "denied", and keeps the captured references valid for as long
    // as the thread runs.
    thread.join();
    return denied;
  }
}

TEST_F(SystemToolboxFiles, KindsOfPaths)
{
  const std::string file = CreateFile("file.txt", "x");
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  boost::filesystem::create_symlink(file, PathOf("link"));
  boost::filesystem::create_symlink(PathOf("missing"), PathOf("dangling"));
  boost::filesystem::create_directory(PathOf("dir"));

  // Both checks follow links, so a dangling link is neither regular nor existing. A directory and
  // a FIFO exist without being regular files.
  const struct
  {
    std::string path;
    bool regular;
    bool existing;
    // clang-format off
  } cases[] = {
    { file,               true,  true },
    { PathOf("link"),     true,  true },   // a link to a regular file counts
    { PathOf("dangling"), false, false },
    { PathOf("dir"),      false, true },
    { fifo,               false, true },
    { PathOf("missing"),  false, false },
    { file + "/below",    false, false },  // a component that is a file
    { "",                 false, false },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.regular, SystemToolbox::IsRegularFile(c.path));
    EXPECT_EQ(c.existing, SystemToolbox::IsExistingFile(c.path));
  }
}

TEST_F(SystemToolboxFiles, UnsearchableDirectoryIsNotHiddenByIsExistingFile)
{
  // "Is it there?" has no honest answer inside a directory that may not be searched: the file
  // library's own error goes up instead of a false "no".
  const std::string locked = PathOf("locked");
  boost::filesystem::create_directory(locked);
  CreateFile("locked/inside.css", "x");

  const bool ran = RunWithoutAccessTo(locked, [&] {
    EXPECT_FALSE(SystemToolbox::IsRegularFile(locked + "/inside.css"));
    EXPECT_THROW(SystemToolbox::IsExistingFile(locked + "/inside.css"),
                 boost::filesystem::filesystem_error);
    // Looking up the directory itself needs search permission on its parent only, so it is still
    // found.
    EXPECT_TRUE(SystemToolbox::IsExistingFile(locked));
  });
  chmod(locked.c_str(), 0700);  // lets the fixture remove it

  if (!ran)
  {
    // The skip leaves the test function at once, which is why the mode is restored before it.
    GTEST_SKIP() << "cannot take access away here";
  }
}

TEST_F(SystemToolboxFiles, ReadFileGivesEveryByte)
{
  // The length is given because the content starts with a NUL byte, where a plain C string would
  // end: five control or high bytes plus "end" make 8.
  const std::string content(
    "\0\x01\xff\r\n"
    "end",
    8);
  const std::string path = CreateFile("binary.bin", content);

  // Old content shows that the result is replaced, not appended to.
  std::string read = "stale";
  SystemToolbox::ReadFile(read, path);
  EXPECT_EQ(content, read);

  // The path leaves the directory through ".." and comes back by its name, so it has to be
  // resolved and not compared as text.
  SystemToolbox::ReadFile(read, PathOf("../") + directory_.filename().string() + "/binary.bin",
                          false);
  EXPECT_EQ(content, read);

  boost::filesystem::create_symlink(path, PathOf("link"));
  read.clear();
  SystemToolbox::ReadFile(read, PathOf("link"));
  EXPECT_EQ(content, read);
}

TEST_F(SystemToolboxFiles, ReadFileOfAnEmptyFileIsEmpty)
{
  const std::string path = CreateFile("empty.css", "");
  std::string read = "stale";
  SystemToolbox::ReadFile(read, path);
  EXPECT_EQ("", read);
}

TEST_F(SystemToolboxFiles, ReadFileRefusesWhatIsNotARegularFile)
{
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));  // opening it would block forever

  const std::string paths[] = {PathOf("missing.css"), directory_.string(), fifo,
                               PathOf("dangling")};
  // The array holds only names, so the link can be made after it, but it has to exist before the
  // loop. Otherwise this case would merely repeat the missing file.
  boost::filesystem::create_symlink(PathOf("missing.css"), PathOf("dangling"));

  for (const std::string& path : paths)
  {
    SCOPED_TRACE(path);
    for (bool log : {true, false})
    {
      LogCapture capture;
      std::string read = "untouched";
      const MorvaneException e =
        ExpectThrows(ErrorCode_NotARegularFile, [&] { SystemToolbox::ReadFile(read, path, log); });
      EXPECT_EQ("The path does not point to a regular file: " + path, e.GetDetails());
      // A refused read leaves the caller's string as it was.
      EXPECT_EQ("untouched", read);

      if (log)
      {
        // The logged line is a general description of the error followed by the exception's
        // details, hence the near repetition.
        EXPECT_EQ(Strings{"The specified path does not point to a regular file: "
                          "The path does not point to a regular file: " +
                          path},
                  capture.Errors());
      }
      else
      {
        EXPECT_TRUE(capture.IsEmpty());
      }
    }
  }
}

TEST_F(SystemToolboxFiles, ReadFileThatCannotBeOpenedIsInexistentWithoutDetails)
{
  const std::string path = CreateFile("logo.png", "png");

  // The second pass starts with the file still at mode 0000, which suits it: the owner may change
  // the mode without being able to read.
  for (bool log : {true, false})
  {
    SCOPED_TRACE(log);
    LogCapture capture;
    std::string read = "untouched";
    const bool ran = RunWithoutAccessTo(path, [&] {
      const MorvaneException e =
        ExpectThrows(ErrorCode_InexistentFile, [&] { SystemToolbox::ReadFile(read, path, log); });
      // The path goes to the log only; the exception does not carry it.
      EXPECT_FALSE(e.HasDetails());
    });
    if (!ran)
    {
      GTEST_SKIP() << "cannot take read access away here";
    }
    EXPECT_EQ("untouched", read);

    if (log)
    {
      EXPECT_EQ(Strings{"Inexistent file: File not found: " + path}, capture.Errors());
    }
    else
    {
      EXPECT_TRUE(capture.IsEmpty());
    }
  }
}

TEST(SystemToolboxShortRead, FileShorterThanItsAnnouncedSizeIsNotServed)
{
  // Kernel attribute files announce a size of a page but hold a few bytes: a read of the
  // announced size comes back short, as it does for a file truncated while it is read.
  const std::string path = "/sys/class/net/lo/mtu";
  if (!SystemToolbox::IsRegularFile(path))
  {
    GTEST_SKIP() << path << " is not available here";
  }

  const std::string actual = ReadWithStream(path);
  ASSERT_FALSE(actual.empty());
  // Without this gap between announced and real size, the read would not come back short and the
  // test would prove nothing.
  ASSERT_GT(SystemToolbox::GetFileSize(path), actual.size()) << "the fixture must announce more";

  LogCapture capture;
  std::string read;
  const MorvaneException e =
    ExpectThrows(ErrorCode_InexistentFile, [&] { SystemToolbox::ReadFile(read, path); });
  EXPECT_FALSE(e.HasDetails());
  EXPECT_TRUE(capture.Errors().empty());

  // The end, 100, lies within the announced page, so it is not clamped, but it is past the few
  // bytes really there. The range read therefore comes back short too.
  ExpectThrows(ErrorCode_InexistentFile,
               [&] { SystemToolbox::ReadFileRange(read, path, 0, 100, false); });
}

TEST_F(SystemToolboxFiles, ReadFileRangeClampsOrRefusesTheEnd)
{
  const std::string path = CreateFile("digits", "0123456789");

  // The end is exclusive: 2 to 5 gives "234". Without throwIfOverflow the end is clamped to the
  // size, so 8 to 20 becomes 8 to 10 and gives "89", and a start of 12 gives nothing. A range of
  // 10 to 10 touches the end without passing it, so it is valid even in strict mode.
  const struct
  {
    uint64_t start, end;
    bool throwIfOverflow;
    const char* expected;
    // clang-format off
  } cases[] = {
    { 2, 5,   true,  "234" },
    { 0, 10,  true,  "0123456789" },
    { 5, 5,   true,  "" },
    { 8, 20,  false, "89" },
    { 12, 20, false, "" },
    { 10, 10, true,  "" },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    std::string read = "stale";
    SystemToolbox::ReadFileRange(read, path, c.start, c.end, c.throwIfOverflow);
    EXPECT_EQ(c.expected, read) << c.start << "-" << c.end;
  }

  std::string read;
  MorvaneException e = ExpectThrows(ErrorCode_ParameterOutOfRange,
                                    [&] { SystemToolbox::ReadFileRange(read, path, 8, 20, true); });
  EXPECT_STREQ("Reading beyond the end of a file", e.GetDetails());

  // A start after the end is refused even when clamping is allowed.
  ExpectThrows(ErrorCode_ParameterOutOfRange,
               [&] { SystemToolbox::ReadFileRange(read, path, 5, 2, false); });

  const MorvaneException missing = ExpectThrows(ErrorCode_NotARegularFile, [&] {
    SystemToolbox::ReadFileRange(read, PathOf("missing"), 0, 1, false);
  });
  EXPECT_EQ("The path does not point to a regular file: " + PathOf("missing"),
            missing.GetDetails());

  // Comes last because the file stays unreadable. Where access cannot be taken away the lambda
  // does not run, and the checks above still count.
  RunWithoutAccessTo(path, [&] {
    const MorvaneException unopened = ExpectThrows(
      ErrorCode_InexistentFile, [&] { SystemToolbox::ReadFileRange(read, path, 0, 1, false); });
    // Unlike ReadFile(), the range version puts the path in the exception's details.
    EXPECT_EQ("File not found: " + path, unopened.GetDetails());
  });
}

TEST_F(SystemToolboxFiles, ReadHeaderTellsWhetherEnoughBytesWereThere)
{
  const std::string path = CreateFile("digits", "0123456789");

  std::string header;
  EXPECT_TRUE(SystemToolbox::ReadHeader(header, path, 4));
  EXPECT_EQ("0123", header);

  EXPECT_TRUE(SystemToolbox::ReadHeader(header, path, 10));
  EXPECT_EQ("0123456789", header);

  // False means that fewer bytes were there than asked for, not that the read failed: the 10
  // available bytes are still returned.
  EXPECT_FALSE(SystemToolbox::ReadHeader(header, path, 128));
  EXPECT_EQ("0123456789", header);

  // Asking for nothing succeeds and empties the string left by the previous call.
  EXPECT_TRUE(SystemToolbox::ReadHeader(header, path, 0));
  EXPECT_EQ("", header);

  ExpectThrows(ErrorCode_NotARegularFile,
               [&] { SystemToolbox::ReadHeader(header, directory_.string(), 4); });
}

TEST_F(SystemToolboxFiles, WriteFileCreatesAndTruncates)
{
  const std::string path = PathOf("out.bin");
  const std::string binary("a\0b", 3);

  // The first write is longer than the second, so leftover bytes would show if the file were not
  // truncated.
  SystemToolbox::WriteFile(std::string(1000, 'x'), path);
  SystemToolbox::WriteFile(binary, path, true);
  EXPECT_EQ(binary, ReadWithStream(path));

  // The size decides how much is written, not the terminator: 2 of the 3 characters.
  SystemToolbox::WriteFile("abc", 2, path);
  EXPECT_EQ("ab", ReadWithStream(path));

  // A null pointer is accepted with a size of 0 and leaves an empty file.
  SystemToolbox::WriteFile(nullptr, 0, path, true);
  EXPECT_EQ(0u, SystemToolbox::GetFileSize(path));

  // Missing parent directories are not created; the write is refused.
  const MorvaneException e = ExpectThrows(
    ErrorCode_CannotWriteFile, [&] { SystemToolbox::WriteFile("x", PathOf("no/such/dir/file")); });
  EXPECT_FALSE(e.HasDetails());
  ExpectThrows(ErrorCode_CannotWriteFile,
               [&] { SystemToolbox::WriteFile("x", directory_.string()); });
}

TEST_F(SystemToolboxFiles, RemoveFileAndGetFileSize)
{
  const std::string path = CreateFile("doomed", "12345");
  EXPECT_EQ(5u, SystemToolbox::GetFileSize(path));

  SystemToolbox::RemoveFile(path);
  EXPECT_FALSE(SystemToolbox::IsExistingFile(path));
  SystemToolbox::RemoveFile(path);  // already gone: nothing

  ExpectThrows(ErrorCode_InexistentFile, [&] { SystemToolbox::GetFileSize(path); });
  // Only files are removed. A directory raises an error and stays in place.
  ExpectThrows(ErrorCode_NotARegularFile, [&] { SystemToolbox::RemoveFile(directory_.string()); });
  EXPECT_TRUE(boost::filesystem::is_directory(directory_));
}

TEST_F(SystemToolboxFiles, MakeDirectory)
{
  // None of the three levels exists yet, so the parents have to be created as well.
  const std::string nested = PathOf("a/b/c");
  SystemToolbox::MakeDirectory(nested);
  EXPECT_TRUE(boost::filesystem::is_directory(nested));
  SystemToolbox::MakeDirectory(nested);  // already there: nothing

  const std::string file = CreateFile("file", "x");
  // Two distinct errors: the path itself is a file, or one of its parents is, which makes creation
  // impossible.
  ExpectThrows(ErrorCode_DirectoryIsRegularFile, [&] { SystemToolbox::MakeDirectory(file); });
  ExpectThrows(ErrorCode_CannotCreateDirectory,
               [&] { SystemToolbox::MakeDirectory(file + "/below"); });
}

TEST_F(SystemToolboxFiles, OpenFile)
{
  // A file that cannot be opened gives null here instead of an exception, so callers have to test
  // the pointer.
  EXPECT_EQ(nullptr, SystemToolbox::OpenFile(PathOf("missing"), FileMode_ReadBinary));

  FILE* written = SystemToolbox::OpenFile(PathOf("new"), FileMode_WriteBinary);
  ASSERT_NE(nullptr, written);
  fputs("data", written);
  // Closing flushes the buffered text, which the read below depends on.
  fclose(written);

  FILE* read = SystemToolbox::OpenFile(PathOf("new"), FileMode_ReadBinary);
  ASSERT_NE(nullptr, read);
  // Zero-filled and longer than the 4 bytes read, so the text is terminated when compared as a
  // string.
  char buffer[8] = {0};
  EXPECT_EQ(4u, fread(buffer, 1, sizeof(buffer), read));
  EXPECT_STREQ("data", buffer);
  fclose(read);

  ExpectThrows(ErrorCode_ParameterOutOfRange,
               [&] { SystemToolbox::OpenFile(PathOf("new"), static_cast<FileMode>(2)); });
}

TEST(SystemToolbox, InterpretRelativePath)
{
  // An absolute path ignores the base, a trailing slash on the base is not doubled, and a relative
  // base gives a relative result.
  const struct
  {
    const char* base;
    const char* relative;
    const char* expected;
    // clang-format off
  } cases[] = {
    { "/etc/morvane",  "/var/theme.css", "/var/theme.css" },
    { "/etc/morvane",  "theme.css",      "/etc/morvane/theme.css" },
    { "/etc/morvane/", "css/theme.css",  "/etc/morvane/css/theme.css" },
    { "relative",      "theme.css",      "relative/theme.css" },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, SystemToolbox::InterpretRelativePath(c.base, c.relative)) << c.relative;
  }
}

TEST(SystemToolbox, PathToExecutable)
{
  const std::string path = SystemToolbox::GetPathToExecutable();
  EXPECT_TRUE(boost::filesystem::path(path).is_absolute());
  // Compares the files themselves and not their names, so the check does not depend on how the
  // path is spelled.
  EXPECT_TRUE(boost::filesystem::equivalent(path, "/proc/self/exe"));
  EXPECT_EQ(boost::filesystem::path(path).parent_path().string(),
            SystemToolbox::GetDirectoryOfExecutable());
}

TEST_F(SystemToolboxFiles, ExecuteSystemCommand)
{
  // The arguments arrive unsplit: "$0" of "sh -c" is the first one after the script.
  const std::string output = PathOf("out.txt");
  SystemToolbox::ExecuteSystemCommand("sh",
                                      {"-c", "printf %s \"$0\" > \"$1\"", "two words", output});
  EXPECT_EQ("two words", ReadWithStream(output));

  // The number is the raw wait status, which keeps the exit code in its second byte: 1 gives 256
  // and 3 gives 3 * 256 = 768. A program that does not exist gives the same 256 as "false", so the
  // two cannot be told apart by it.
  const struct
  {
    const char* command;
    Strings arguments;
    const char* details;
    // clang-format off
  } failures[] = {
    { "false",                  {},                "System command failed with status code 256" },
    { "sh",                     { "-c", "exit 3" }, "System command failed with status code 768" },
    { "lumora-no-such-program", {},                "System command failed with status code 256" },
  };
  // clang-format on

  for (const auto& c : failures)
  {
    SCOPED_TRACE(c.command);
    const MorvaneException e = ExpectThrows(ErrorCode_SystemCommand, [&] {
      SystemToolbox::ExecuteSystemCommand(c.command, c.arguments);
    });
    EXPECT_STREQ(c.details, e.GetDetails());
  }
}

TEST(SystemToolbox, ClockAndEnvironment)
{
  // The clock's value cannot be predicted, so only the shape is checked. regex_match() has to
  // cover the whole string, which rules out fractions or a zone suffix.
  EXPECT_TRUE(
    boost::regex_match(SystemToolbox::GetNowIsoString(true), boost::regex("\\d{8}T\\d{6}")));
  EXPECT_TRUE(
    boost::regex_match(SystemToolbox::GetNowIsoString(false), boost::regex("\\d{8}T\\d{6}")));

  std::string date, time;
  SystemToolbox::GetNowDicom(date, time, true);
  EXPECT_TRUE(boost::regex_match(date, boost::regex("20\\d{6}"))) << date;
  // The fraction is expected to be zero: the time is given in whole seconds.
  EXPECT_TRUE(boost::regex_match(time, boost::regex("\\d{6}\\.000000"))) << time;

  ASSERT_EQ(0, setenv("LUMORA_TEST_VARIABLE", "a=b", 1));
  std::map<std::string, std::string> variables = {{"stale", "x"}};
  SystemToolbox::GetEnvironmentVariables(variables);
  EXPECT_EQ("a=b", variables["LUMORA_TEST_VARIABLE"]);  // split at the first "="
  EXPECT_EQ(0u, variables.count("stale"));

  // The stale entry would fail the pattern below, so the loop also proves that the set was
  // cleared. An empty set passes, as on a machine without such addresses.
  std::set<std::string> addresses = {"stale"};
  SystemToolbox::GetMacAddresses(addresses);
  for (const std::string& address : addresses)
  {
    EXPECT_TRUE(boost::regex_match(address, boost::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}")))
      << address;
  }
}

namespace
{
  // Waits until ServerBarrier has put its handler in place, then sends the signal once: a
  // signal that arrived before would end the test process instead.
  void SendOnceInstalled(int signalNumber)
  {
    // Has no time limit: if the handler is never installed, the thread keeps polling and the test
    // hangs at the join.
    for (;;)
    {
      struct sigaction current;
      // A null new action only reads the current one, so polling does not disturb what
      // ServerBarrier() installs.
      sigaction(signalNumber, nullptr, &current);
      if (current.sa_handler != SIG_DFL)
      {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    kill(getpid(), signalNumber);
  }

  bool HasDefaultHandler(int signalNumber)
  {
    struct sigaction current;
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
  }
}

TEST(ServerBarrier, SignalsEndTheWait)
{
  const struct
  {
    int signalNumber;
    ServerBarrierEvent expected;
  } cases[] = {
    {SIGHUP, ServerBarrierEvent_Reload},
    {SIGTERM, ServerBarrierEvent_Stop},
    {SIGINT, ServerBarrierEvent_Stop},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.signalNumber);
    // SendOnceInstalled() takes any handler other than the default for the barrier's own. One left
    // from before would make it send the signal too early.
    ASSERT_TRUE(HasDefaultHandler(c.signalNumber));
    std::thread sender(SendOnceInstalled, c.signalNumber);
    EXPECT_EQ(c.expected, SystemToolbox::ServerBarrier());
    sender.join();

    // The barrier has to give back all four signals, whichever one ended the wait. Otherwise the
    // next case would fail its first assertion.
    for (int restored : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
    {
      EXPECT_TRUE(HasDefaultHandler(restored)) << restored;
    }
  }
}

TEST(ServerBarrier, StopFlagEndsTheWait)
{
  std::atomic<bool> stop(false);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop = true;
  });

  // The flag ends the wait with the same event as SIGTERM or SIGINT, without any signal being
  // sent.
  EXPECT_EQ(ServerBarrierEvent_Stop, SystemToolbox::ServerBarrier(stop));
  // The thread writes to a local flag by reference, so it has to finish before the test returns.
  stopper.join();
  EXPECT_TRUE(HasDefaultHandler(SIGTERM));
}
