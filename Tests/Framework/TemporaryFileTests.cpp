/*
 * Checks that temporary files get unique names, live exactly as long as the objects that own them,
 * and report failures with codes and advice a caller can act on. The cases work on the real file
 * system, inside scratch folders or on paths that cannot exist. Buffers choose their folder from
 * the environment, so a guard object replaces the relevant variables first and puts them back when
 * its scope ends. The disk-full case changes limits of the whole process and therefore runs in a
 * child.
 */
#include "ChildProcess.h"
#include "ExpectThrows.h"
#include "FileStorage/FileBuffer.h"
#include "FileStorage/TemporaryFile.h"
#include "ScratchFolder.h"
#include "SystemToolbox.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <signal.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Morvane;

namespace
{
  // Every name here is overridden or unset together, so a value set on the machine running the
  // tests cannot leak into a case.
  const char* const kTemporaryVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

  typedef std::map<std::string, std::string> Variables;

  // Sets the variables that choose the system's temporary folder for the life of the object.
  class TemporaryFolderVariables
  {
  private:
    // A null pointer records that the variable was not set at all, which the destructor must tell
    // apart from a variable set to an empty string.
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved_;

  public:
    // Names missing from the argument are unset, not left alone: passing only TMP=/b also removes
    // TMPDIR, TEMP and TEMPDIR. A name outside the fixed list is ignored.
    explicit TemporaryFolderVariables(const Variables& values)
    {
      for (const char* name : kTemporaryVariables)
      {
        const char* value = getenv(name);
        // The value is copied before the environment changes, because the pointer from getenv may
        // no longer be valid after setenv or unsetenv.
        saved_.emplace_back(name, value == nullptr ? nullptr : new std::string(value));
        const auto found = values.find(name);
        if (found == values.end())
        {
          unsetenv(name);
        }
        else
        {
          setenv(name, found->second.c_str(), 1);
        }
      }
    }

    // A copy would restore the same saved values a second time, possibly over changes made in
    // between.
    TemporaryFolderVariables(const TemporaryFolderVariables&) = delete;
    TemporaryFolderVariables& operator=(const TemporaryFolderVariables&) = delete;

    // The environment belongs to the whole process, so overlapping objects must be destroyed in
    // reverse order of creation, which nested scopes guarantee.
    ~TemporaryFolderVariables()
    {
      for (const auto& variable : saved_)
      {
        if (variable.second == nullptr)
        {
          unsetenv(variable.first.c_str());
        }
        else
        {
          setenv(variable.first.c_str(), variable.second->c_str(), 1);
        }
      }
    }
  };

  // Builds a regular expression, not a name: the process id, five groups of lower-case hexadecimal
  // digits, then the extension. Dots are escaped so that ".dcm" becomes "\.dcm" and cannot match
  // "xdcm". The replacement needs four backslashes because the C++ literal and the Boost format
  // string each halve them.
  std::string NamePattern(const std::string& extension)
  {
    return "Morvane-" + std::to_string(getpid()) +
           "-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}" +
           boost::regex_replace(extension, boost::regex("\\."), "\\\\.");
  }

  // F_OK asks only whether the path can be found, not whether it can be read. Any failure of
  // access counts as absent.
  bool Exists(const std::string& path)
  {
    return access(path.c_str(), F_OK) == 0;
  }
}

TEST(TemporaryFile, PathsAreFreshAndNamedAfterTheProcess)
{
  // Declared first so that it is destroyed last, after the objects that refer to paths inside it.
  ScratchFolder folder;
  const TemporaryFile first(folder.GetPath(), ".dcm");
  const TemporaryFile second(folder.GetPath(), ".dcm");
  EXPECT_NE(first.GetPath(), second.GetPath());
  // regex_match must consume the whole string, so extra text before or after the expected path
  // fails the check.
  EXPECT_TRUE(
    boost::regex_match(first.GetPath(), boost::regex(folder.GetPath() + "/" + NamePattern(".dcm"))))
    << first.GetPath();
  EXPECT_FALSE(Exists(first.GetPath())) << "nothing is created before the first write";

  // An empty folder adds no slash either: the path is a bare name, relative to the current
  // directory.
  const TemporaryFile relative("", "");
  EXPECT_TRUE(boost::regex_match(relative.GetPath(), boost::regex(NamePattern(""))))
    << relative.GetPath();
}

TEST(TemporaryFile, TheSystemFolderComesFromTheFirstVariableSet)
{
  // Each of the first four rows drops the leading variable of the row before, which pins the order
  // TMPDIR, TMP, TEMP, TEMPDIR. The last row shows the fallback when none is set.
  const struct
  {
    Variables variables;
    const char* folder;
    // clang-format off
  } cases[] = {
    { {{"TMPDIR", "/a"}, {"TMP", "/b"}, {"TEMP", "/c"}, {"TEMPDIR", "/d"}}, "/a" },
    { {{"TMP", "/b"}, {"TEMP", "/c"}, {"TEMPDIR", "/d"}},                   "/b" },
    { {{"TEMP", "/c"}, {"TEMPDIR", "/d"}},                                  "/c" },
    { {{"TEMPDIR", "/d"}},                                                  "/d" },
    { {{"TMPDIR", ""}, {"TEMPDIR", "/d"}},                                  "/d" },  // empty: unset
    { {},                                                                   "/tmp" },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.folder);
    // Must exist before the file object, whose folder is chosen from these variables. The folders
    // need not exist, since only the path is examined and nothing is written.
    const TemporaryFolderVariables variables(c.variables);
    const TemporaryFile file;
    EXPECT_TRUE(boost::regex_match(file.GetPath(),
                                   boost::regex(std::string(c.folder) + "/" + NamePattern(""))))
      << file.GetPath();
  }
}

TEST(TemporaryFile, WritesReadsAndMeasuresItsFile)
{
  ScratchFolder folder;
  TemporaryFile file(folder.GetPath(), ".bin");
  // The explicit length keeps the leading zero byte, at which a plain literal would end: 1 + 4 + 1
  // + 4 = 10 bytes.
  const std::string bytes("\0head\xfftail", 10);

  file.Write(bytes);
  std::string read;
  file.Read(read);
  EXPECT_EQ(bytes, read);
  EXPECT_EQ(10u, file.GetFileSize());

  // The end is exclusive: 1 to 5 gives bytes 1 to 4, "head". From 6 to 99 only bytes 6 to 9 exist,
  // so the result is "tail" or an error, depending on the last argument.
  file.ReadRange(read, 1, 5, true);
  EXPECT_EQ("head", read);
  file.ReadRange(read, 6, 99, false);
  EXPECT_EQ("tail", read) << "without throwIfOverflow, the end is clamped";
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { file.ReadRange(read, 6, 99, true); });

  // Touch on a file that already has content empties it, here from 10 bytes to 0.
  file.Touch();
  EXPECT_EQ(0u, file.GetFileSize());
}

TEST(TemporaryFile, TheFileGoesWithTheObjectOnEveryPath)
{
  ScratchFolder folder;
  std::string path;

  {
    TemporaryFile file(folder.GetPath(), "");
    file.Write("normal exit");
    // The path is copied out because the object is gone by the time its absence is checked.
    path = file.GetPath();
    ASSERT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));

  // Stack unwinding destroys the file object before the handler is entered, so the check after the
  // handler sees the folder already cleaned.
  try
  {
    TemporaryFile file(folder.GetPath(), "");
    file.Write("left by an exception");
    path = file.GetPath();
    throw std::runtime_error("the work failed");
  }
  catch (const std::runtime_error&)
  {
  }
  EXPECT_FALSE(Exists(path));

  // The closing brace inside the macro runs the destructor, so its handling of the missing file
  // falls under the check too.
  EXPECT_NO_THROW({
    TemporaryFile file(folder.GetPath(), "");
    file.Write("removed by someone else");
    SystemToolbox::RemoveFile(file.GetPath());
  }) << "a file already gone is no failure";

  EXPECT_TRUE(folder.ListFiles().empty());
}

TEST(TemporaryFile, FailuresExplainWhatToCheck)
{
  // Naming a file in a folder that does not exist succeeds; the failure appears only when the file
  // is written or read.
  const TemporaryFile missing("/nonexistent-lumora-folder", ".tmp");
  TemporaryFile& writable = const_cast<TemporaryFile&>(missing);

  ExpectMorvaneError(ErrorCode_CannotWriteFile,
                     "Can't create temporary file \"" + missing.GetPath() +
                       "\" with 5 bytes: Check you have write access to the temporary directory "
                       "and that it is not full",
                     [&] { writable.Write("bytes"); });

  std::string content;
  // Reading a file that is not there gets its own code and different advice from a failed write.
  ExpectMorvaneError(ErrorCode_NotARegularFile,
                     "Can't read temporary file \"" + missing.GetPath() +
                       "\": Another process has corrupted the temporary directory",
                     [&] { missing.Read(content); });
}

TEST(FileBuffer, GivesBackEveryByteAppendedAndThenRefusesMore)
{
  ScratchFolder folder;
  // Sends the buffer's file into the scratch folder, where ListFiles can count it.
  const TemporaryFolderVariables variables(Variables{{"TMPDIR", folder.GetPath()}});

  {
    FileBuffer buffer;
    buffer.Append("one", 3);
    // A null pointer is accepted when the size is zero, and adds nothing: the content ends up as 3
    // + 0 + 4 = 7 bytes.
    buffer.Append(nullptr, 0);
    buffer.Append(std::string("\0two", 4).data(), 4);
    EXPECT_EQ(1u, folder.ListFiles().size()) << "the bytes are in a temporary file";

    FileBuffer copy = buffer;  // shares the same buffer
    std::string content;
    copy.Read(content);
    EXPECT_EQ(std::string("one\0two", 7), content);
    buffer.Read(content);
    EXPECT_EQ(std::string("one\0two", 7), content) << "a second Read gives the same";

    ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { buffer.Append("late", 4); });
    // Even an append of zero bytes, accepted earlier, is refused once the content has been read.
    ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { buffer.Append("", 0); });
  }
  EXPECT_TRUE(folder.ListFiles().empty()) << "the temporary file went with the last copy";
}

TEST(FileBuffer, ATemporaryFolderThatCannotBeWrittenIsReportedAtOnce)
{
  const TemporaryFolderVariables variables(Variables{{"TMPDIR", "/nonexistent-lumora-folder"}});
  // The constructor itself throws, unlike that of a temporary file, which waits for the first
  // write.
  ExpectMorvaneError(ErrorCode_CannotWriteFile, [] { FileBuffer buffer; });
}

TEST(FileBuffer, AFullDiskIsAnErrorNeverAShorterContent)
{
  ScratchFolder folder;
  // Signal handling and resource limits apply to the whole process, and would otherwise disturb
  // the tests that follow.
  ExpectInChildProcess([&] {
    const TemporaryFolderVariables variables(Variables{{"TMPDIR", folder.GetPath()}});
    // Passing the file size limit raises SIGXFSZ, which kills the process by default. With the
    // signal ignored, the write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // The limit is 65536 bytes. Six chunks of 10000 fit and the seventh does not, so the 200000
    // bytes of the loop are certain to exceed it.
    limit.rlim_cur = limit.rlim_max = 64 * 1024UL;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));

    // Whether Append or the final flush sees the failure depends on the stream's buffer.
    const std::string chunk(10000, 'x');
    {
      FileBuffer buffer;
      try
      {
        for (int i = 0; i < 20; i++)
        {
          buffer.Append(chunk.data(), chunk.size());
        }
      }
      catch (const MorvaneException& e)
      {
        EXPECT_EQ(ErrorCode_CannotCreateInStorage, e.GetErrorCode());
      }

      std::string content;
      // Read must fail whether or not Append already did; otherwise the bytes that reached the
      // disk would pass for the whole content.
      ExpectMorvaneError(ErrorCode_CannotCreateInStorage, [&] { buffer.Read(content); });
      EXPECT_TRUE(content.empty()) << "no part of the content is handed back";
    }
    EXPECT_TRUE(folder.ListFiles().empty());

    TemporaryFile file(folder.GetPath(), "");
    // 100000 bytes also exceed the limit, but a direct write reports a different code from the
    // buffer's.
    ExpectMorvaneError(ErrorCode_CannotWriteFile, [&] { file.Write(std::string(100000, 'y')); });
  });
}
