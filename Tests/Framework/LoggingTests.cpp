#include "Logging.h"

#include "ChildProcess.h"
#include "MorvaneException.h"
#include "StandaloneLogStreams.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

#include <ctime>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::Logging;

namespace
{
  // Everything after the date, time and thread column.
  std::string AfterThreadColumn(const std::string& line)
  {
    // "L" + "MMDD HH:MM:SS.UUUUUU " is 22 characters, the thread column 17 more.
    return line.size() >= 39 ? line.substr(39) : std::string();
  }

  template <typename F>
  ErrorCode ErrorCodeOf(F f, std::string* details = nullptr)
  {
    try
    {
      f();
    }
    catch (const MorvaneException& e)
    {
      if (details != nullptr)
      {
        *details = e.GetDetails();
      }
      return e.GetErrorCode();
    }
    ADD_FAILURE() << "no exception";
    return ErrorCode_Success;
  }

  class TemporaryFolder
  {
  private:
    boost::filesystem::path path_;

  public:
    TemporaryFolder() :
      path_(boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("lumora-logging-%%%%-%%%%"))
    {
      boost::filesystem::create_directory(path_);
    }

    ~TemporaryFolder()
    {
      boost::system::error_code ignored;
      boost::filesystem::remove_all(path_, ignored);
    }

    const boost::filesystem::path& GetPath() const { return path_; }
  };

  std::string ReadWholeFile(const boost::filesystem::path& path)
  {
    std::ifstream file(path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
}


TEST(LogLevelNames, RoundTripAndRefuseOtherTexts)
{
  const struct
  {
    LogLevel level;
    const char* name;
  } cases[] = {
    {LogLevel_Error, "ERROR"},
    {LogLevel_Warning, "WARNING"},
    {LogLevel_Info, "INFO"},
    {LogLevel_Trace, "TRACE"},
  };

  for (const auto& c : cases)
  {
    EXPECT_STREQ(c.name, EnumerationToString(c.level));
    EXPECT_EQ(c.level, StringToLogLevel(c.name));
  }

  EXPECT_EQ(ErrorCode_ParameterOutOfRange,
            ErrorCodeOf([] { EnumerationToString(static_cast<LogLevel>(4)); }));

  for (const char* text : {"info", "Info", "", "ERROR ", "VERBOSE"})
  {
    EXPECT_EQ(ErrorCode_InternalError, ErrorCodeOf([text] { StringToLogLevel(text); })) << text;
  }
}


TEST(LogCategoryNames, IndexBitAndNameAgree)
{
  const struct
  {
    LogCategory category;
    const char* name;
  } cases[] = {
    {LogCategory_Generic, "generic"}, {LogCategory_Plugins, "plugins"}, {LogCategory_Http, "http"},
    {LogCategory_Sqlite, "sqlite"},   {LogCategory_Dicom, "dicom"},     {LogCategory_Jobs, "jobs"},
    {LogCategory_Lua, "lua"},
  };

  ASSERT_EQ(7u, GetCategoriesCount());
  for (size_t i = 0; i < GetCategoriesCount(); i++)
  {
    EXPECT_EQ(static_cast<uint32_t>(1u << i), static_cast<uint32_t>(cases[i].category));
    EXPECT_STREQ(cases[i].name, GetCategoryName(i));
    EXPECT_STREQ(cases[i].name, GetCategoryName(cases[i].category));

    LogCategory found = LogCategory_Lua;
    EXPECT_TRUE(LookupCategory(found, cases[i].name));
    EXPECT_EQ(cases[i].category, found);
  }

  EXPECT_EQ(ErrorCode_ParameterOutOfRange, ErrorCodeOf([] { GetCategoryName(size_t(7)); }));
  for (uint32_t value : {0u, 3u, 128u})
  {
    EXPECT_EQ(ErrorCode_ParameterOutOfRange,
              ErrorCodeOf([value] { GetCategoryName(static_cast<LogCategory>(value)); }))
      << value;
  }

  LogCategory untouched = LogCategory_Jobs;
  EXPECT_FALSE(LookupCategory(untouched, "HTTP"));
  EXPECT_FALSE(LookupCategory(untouched, "htt"));
  EXPECT_EQ(LogCategory_Jobs, untouched);
}


TEST(LogMasks, LevelsAndCategoriesCombine)
{
  struct Step
  {
    const char* what;
    std::function<void()> action;
    bool infoHttp;
    bool infoDicom;
    bool traceHttp;
    bool traceDicom;
  };

  const Step steps[] = {
    {"all off", [] { EnableInfoLevel(false); }, false, false, false, false},
    {"info on", [] { EnableInfoLevel(true); }, true, true, false, false},
    {"trace on", [] { EnableTraceLevel(true); }, true, true, true, true},
    {"trace off keeps info", [] { EnableTraceLevel(false); }, true, true, false, false},
    {"info http off", [] { SetCategoryEnabled(LogLevel_Info, LogCategory_Http, false); }, false,
     true, false, false},
    {"info off clears all",
     [] {
       EnableTraceLevel(true);
       EnableInfoLevel(false);
     },
     false, false, false, false},
    {"trace dicom on implies info dicom",
     [] { SetCategoryEnabled(LogLevel_Trace, LogCategory_Dicom, true); }, false, true, false, true},
    {"trace dicom off keeps info dicom",
     [] { SetCategoryEnabled(LogLevel_Trace, LogCategory_Dicom, false); }, false, true, false,
     false},
    {"info http on", [] { SetCategoryEnabled(LogLevel_Info, LogCategory_Http, true); }, true, true,
     false, false},
  };

  for (const Step& step : steps)
  {
    step.action();
    EXPECT_EQ(step.infoHttp, IsCategoryEnabled(LogLevel_Info, LogCategory_Http)) << step.what;
    EXPECT_EQ(step.infoDicom, IsCategoryEnabled(LogLevel_Info, LogCategory_Dicom)) << step.what;
    EXPECT_EQ(step.traceHttp, IsCategoryEnabled(LogLevel_Trace, LogCategory_Http)) << step.what;
    EXPECT_EQ(step.traceDicom, IsCategoryEnabled(LogLevel_Trace, LogCategory_Dicom)) << step.what;
    EXPECT_EQ(step.infoHttp || step.infoDicom, IsInfoLevelEnabled()) << step.what;
    EXPECT_EQ(step.traceHttp || step.traceDicom, IsTraceLevelEnabled()) << step.what;
    EXPECT_TRUE(IsCategoryEnabled(LogLevel_Error, LogCategory_Http)) << step.what;
    EXPECT_TRUE(IsCategoryEnabled(LogLevel_Warning, LogCategory_Dicom)) << step.what;
    EXPECT_FALSE(IsCategoryEnabled(static_cast<LogLevel>(4), LogCategory_Generic)) << step.what;
  }

  EnableInfoLevel(false);
}


TEST(LogMasks, OnlyInfoAndTraceCanBeConfigured)
{
  StandaloneLogStreams logs;
  for (LogLevel level : {LogLevel_Error, LogLevel_Warning, static_cast<LogLevel>(4)})
  {
    std::string details;
    EXPECT_EQ(
      ErrorCode_ParameterOutOfRange,
      ErrorCodeOf([level] { SetCategoryEnabled(level, LogCategory_Generic, true); }, &details));
    EXPECT_EQ("Can only modify the parameters of the INFO and TRACE levels", details);
  }
}


TEST(StandaloneLog, InfoLineOfACategoryHasTheFullPrefix)
{
  StandaloneLogStreams logs;
  EnableInfoLevel(true);
  SetCurrentThreadName("main-thread");

  time_t now = time(nullptr);
  struct tm before;
  localtime_r(&now, &before);

  const int line = __LINE__ + 1;
  CLOG(INFO, HTTP) << "answered " << 200;

  now = time(nullptr);
  struct tm after;
  localtime_r(&now, &after);

  const std::vector<std::string> lines = logs.InfoLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(logs.InfoText(), lines[0] + "\n") << "exactly one line, ended by a newline";

  const boost::regex format("^I(\\d\\d)(\\d\\d) (\\d\\d):\\d\\d:\\d\\d\\.\\d{6} (.{16}) (.*)$");
  boost::smatch match;
  ASSERT_TRUE(boost::regex_match(lines[0], match, format)) << lines[0];

  const int month = std::stoi(match[1].str());
  const int day = std::stoi(match[2].str());
  EXPECT_TRUE((month == before.tm_mon + 1 && day == before.tm_mday) ||
              (month == after.tm_mon + 1 && day == after.tm_mday))
    << lines[0];

  EXPECT_EQ("     main-thread", match[4].str()) << "thread names are right-aligned in 16 columns";
  EXPECT_EQ("LoggingTests.cpp:" + std::to_string(line) + "] (http) answered 200", match[5].str());

  EXPECT_TRUE(logs.ErrorText().empty());
  EXPECT_TRUE(logs.WarningText().empty());
}


TEST(StandaloneLog, LevelsGoToTheirStreamsWithTheirLetter)
{
  StandaloneLogStreams logs;
  EnableTraceLevel(true);
  SetCurrentThreadName("levels");

  const struct
  {
    LogLevel level;
    LogCategory category;
    char letter;
    std::function<std::vector<std::string>()> lines;
    const char* expected;
  } cases[] = {
    {LogLevel_Error, LogCategory_Generic, 'E', [&] { return logs.ErrorLines(); },
     "Source.cpp:12] text"},
    {LogLevel_Error, LogCategory_Http, 'E', [&] { return logs.ErrorLines(); },
     "Source.cpp:12] text"},
    {LogLevel_Warning, LogCategory_Dicom, 'W', [&] { return logs.WarningLines(); },
     "Source.cpp:12] text"},
    {LogLevel_Info, LogCategory_Generic, 'I', [&] { return logs.InfoLines(); },
     "Source.cpp:12] text"},
    {LogLevel_Info, LogCategory_Jobs, 'I', [&] { return logs.InfoLines(); },
     "Source.cpp:12] (jobs) text"},
    {LogLevel_Trace, LogCategory_Sqlite, 'T', [&] { return logs.InfoLines(); },
     "Source.cpp:12] (sqlite) text"},
  };

  for (const auto& c : cases)
  {
    const size_t count = c.lines().size();
    InternalLogger(c.level, c.category, nullptr, "/some/folder/Source.cpp", 12) << "text";

    const std::vector<std::string> lines = c.lines();
    ASSERT_EQ(count + 1, lines.size()) << c.expected;
    EXPECT_EQ(c.letter, lines.back()[0]);
    EXPECT_EQ(c.expected, AfterThreadColumn(lines.back()));
  }

  EXPECT_EQ(2u, logs.ErrorLines().size());
  EXPECT_EQ(1u, logs.WarningLines().size());
  EXPECT_EQ(3u, logs.InfoLines().size());
}


TEST(StandaloneLog, ModuleNamePrecedesTheFileName)
{
  StandaloneLogStreams logs;
  SetCurrentThreadName("module");

  InternalLogger(LogLevel_Warning, LogCategory_Generic, "Store", "Folder/Reader.cpp", 7) << "slow";
  ASSERT_EQ(1u, logs.WarningLines().size());
  EXPECT_EQ("Store:/Reader.cpp:7] slow", AfterThreadColumn(logs.WarningLines()[0]));
}


TEST(StandaloneLog, DisabledMessagesWriteNothing)
{
  StandaloneLogStreams logs;
  EnableInfoLevel(true);
  SetCategoryEnabled(LogLevel_Info, LogCategory_Lua, false);

  LOG(TRACE) << "trace is off";
  VLOG(1) << "so is verbose";
  CLOG(INFO, LUA) << "lua is off";
  CLOG(TRACE, HTTP) << "trace is off for http too";

  EXPECT_TRUE(logs.InfoText().empty()) << logs.InfoText();
  EXPECT_TRUE(logs.ErrorText().empty());
  EXPECT_TRUE(logs.WarningText().empty());
}


namespace
{
  std::string DescribeWithALogLine()
  {
    LOG(INFO) << "inner";
    return "described";
  }

  std::string FailWithALoggingException()
  {
    throw MorvaneException(ErrorCode_InexistentFile, "/missing");
  }
}


TEST(StandaloneLog, PartsOfAMessageMayLogOrThrow)
{
  // Streaming a part takes no lock: a part that logs, or throws an exception that logs, must
  // neither hang nor mix its line into the outer one.
  StandaloneLogStreams logs;
  EnableInfoLevel(true);

  LOG(INFO) << "outer " << DescribeWithALogLine();
  ASSERT_EQ(2u, logs.InfoLines().size());
  EXPECT_NE(std::string::npos, logs.InfoLines()[0].find("] inner")) << logs.InfoLines()[0];
  EXPECT_NE(std::string::npos, logs.InfoLines()[1].find("] outer described"))
    << logs.InfoLines()[1];

  try
  {
    LOG(WARNING) << "reading " << FailWithALoggingException();
    ADD_FAILURE() << "no exception";
  }
  catch (const MorvaneException& e)
  {
    EXPECT_TRUE(e.HasBeenLogged());
  }
  ASSERT_EQ(1u, logs.ErrorLines().size());
  EXPECT_NE(std::string::npos, logs.ErrorLines()[0].find("] Inexistent file: /missing"));
}


TEST(StandaloneLog, EmptyMessageLeavesTheStreamUsable)
{
  StandaloneLogStreams logs;

  LOG(ERROR);
  LOG(ERROR) << "after";

  const std::vector<std::string> lines = logs.ErrorLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("] ", lines[0].substr(lines[0].size() - 2));
  EXPECT_NE(std::string::npos, lines[1].find("] after"));
}


TEST(StandaloneLog, UnknownCategoryFallsBackToTheFixedPrefixOnTheErrorStream)
{
  StandaloneLogStreams logs;
  EnableInfoLevel(true);

  // Not a single category: the prefix cannot name it.
  InternalLogger(LogLevel_Info, static_cast<LogCategory>(3), nullptr, "A.cpp", 1) << "odd";

  EXPECT_EQ("E???? ??:??:??.?????? ] odd\n", logs.ErrorText());
  EXPECT_TRUE(logs.InfoText().empty());
}


TEST(StandaloneLog, WithoutStreamsEveryMessageYieldsTheFixedErrorLine)
{
  Finalize();
  CapturedStandardError standardError;

  LOG(ERROR) << "lost";
  LOG(WARNING) << "lost too";

  const std::string fixed =
    "ERROR: Trying to log a message after the finalization of the logging engine "
    "(or did you forgot to initialize it?)\n";
  EXPECT_EQ(fixed + fixed, standardError.Text());
}


TEST(StandaloneLog, InitializeWritesToStandardError)
{
  Finalize();
  {
    CapturedStandardError standardError;
    Initialize();
    LOG(WARNING) << "to standard error";
    EXPECT_EQ("] to standard error\n",
              standardError.Text().substr(standardError.Text().find("] ")));
    EXPECT_EQ('W', standardError.Text()[0]);
  }
  Finalize();
}


TEST(StandaloneLog, LinesOfConcurrentThreadsNeverMix)
{
  StandaloneLogStreams logs;
  EnableInfoLevel(true);

  const int threadsCount = 8;
  const int messagesCount = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsCount; t++)
  {
    threads.emplace_back([t] {
      SetCurrentThreadName("writer-" + std::to_string(t));
      for (int m = 0; m < messagesCount; m++)
      {
        LOG(INFO) << "thread " << t << " message " << m << " end";
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }

  const std::vector<std::string> lines = logs.InfoLines();
  ASSERT_EQ(static_cast<size_t>(threadsCount * messagesCount), lines.size());
  const boost::regex whole(
    "^I\\d{4} [0-9:.]{15} +writer-(\\d) LoggingTests\\.cpp:\\d+\\] thread (\\d) message \\d+ end$");
  for (const std::string& line : lines)
  {
    boost::smatch match;
    ASSERT_TRUE(boost::regex_match(line, match, whole)) << line;
    EXPECT_EQ(match[1].str(), match[2].str()) << line;
  }
}


TEST(ThreadNames, NamesAreLimitedTo16Characters)
{
  StandaloneLogStreams logs;

  EXPECT_NO_THROW(SetCurrentThreadName("sixteen-chars-ok"));
  EXPECT_TRUE(HasCurrentThreadName());

  std::string details;
  EXPECT_EQ(ErrorCode_InternalError,
            ErrorCodeOf([] { SetCurrentThreadName("seventeen-chars-x"); }, &details));
  EXPECT_EQ("Thread name can not exceed 16 characters: seventeen-chars-x", details);

  LOG(ERROR) << "named";
  ASSERT_EQ(2u, logs.ErrorLines().size()) << "the refused name's own error line, then this one";
  EXPECT_EQ(" sixteen-chars-ok ", logs.ErrorLines()[1].substr(21, 18)) << "the earlier name stays";

  SetCurrentThreadName("renamed");
  LOG(ERROR) << "renamed";
  EXPECT_EQ("         renamed ", logs.ErrorLines()[2].substr(22, 17));
}


TEST(ThreadNames, UnnamedThreadGetsItsIdentifierRegistered)
{
  // In a fresh process: a new thread may reuse the identifier of an ended one, and with it the
  // name that one registered.
  ExpectInChildProcess([] {
    StandaloneLogStreams logs;

    std::string identifier;
    bool hadNameBefore = true;
    bool hasNameAfter = false;
    std::thread worker([&] {
      hadNameBefore = HasCurrentThreadName();
      std::ostringstream text;
      text << std::this_thread::get_id();
      identifier = text.str();
      LOG(WARNING) << "from a worker";
      hasNameAfter = HasCurrentThreadName();
    });
    worker.join();

    EXPECT_FALSE(hadNameBefore);
    EXPECT_TRUE(hasNameAfter);
    ASSERT_EQ(1u, logs.WarningLines().size());
    EXPECT_NE(std::string::npos,
              logs.WarningLines()[0].find(" " + identifier + " LoggingTests.cpp:"))
      << logs.WarningLines()[0];
  });
}


TEST(ThreadNames, ColumnCanBeTurnedOff)
{
  StandaloneLogStreams logs;
  SetCurrentThreadName("hidden");
  EnableThreadNames(false);

  InternalLogger(LogLevel_Error, LogCategory_Generic, nullptr, "B.cpp", 3) << "no column";

  ASSERT_EQ(1u, logs.ErrorLines().size());
  EXPECT_TRUE(boost::regex_match(logs.ErrorLines()[0],
                                 boost::regex("^E\\d{4} [0-9:.]{15} B\\.cpp:3\\] no column$")))
    << logs.ErrorLines()[0];
}


TEST(LogTargets, FileIsAppendedAndReappliedByReset)
{
  TemporaryFolder folder;
  const boost::filesystem::path path = folder.GetPath() / "lumora.log";
  {
    std::ofstream existing(path.string());
    existing << "earlier line\n";
  }

  StandaloneLogStreams logs;
  SetTargetFile(path.string());
  LOG(ERROR) << "first";
  LOG(WARNING) << "second";
  Flush();

  Reset();
  LOG(ERROR) << "after reset";

  std::string content = ReadWholeFile(path);
  EXPECT_EQ(0u, content.find("earlier line\n")) << content;
  EXPECT_NE(std::string::npos, content.find("] first\n"));
  EXPECT_NE(std::string::npos, content.find("] second\n"));
  EXPECT_NE(std::string::npos, content.find("] after reset\n"))
    << "Reset re-opens the last target file";
  EXPECT_TRUE(logs.ErrorText().empty());
  EXPECT_TRUE(logs.WarningText().empty());

  // A later folder target replaces the file as what Reset re-applies.
  SetTargetFolder(folder.GetPath().string());
  Reset();
  LOG(ERROR) << "in the folder";
  EXPECT_EQ(std::string::npos, ReadWholeFile(path).find("in the folder"));
}


TEST(LogTargets, FileThatCannotBeOpenedIsRefused)
{
  TemporaryFolder folder;
  StandaloneLogStreams logs;

  EXPECT_EQ(ErrorCode_CannotWriteFile,
            ErrorCodeOf([&] { SetTargetFile((folder.GetPath() / "missing" / "a.log").string()); }));

  LOG(ERROR) << "still in memory";
  EXPECT_EQ(1u, logs.ErrorLines().size()) << "a refused target leaves the outputs as they were";
}


TEST(LogTargets, WithoutStreamsTargetsAreIgnored)
{
  TemporaryFolder folder;
  Finalize();

  SetTargetFile((folder.GetPath() / "never.log").string());
  SetTargetFolder(folder.GetPath().string());

  EXPECT_TRUE(boost::filesystem::is_empty(folder.GetPath()));
}


TEST(LogTargets, FolderGetsATimeStampedFileAndALinkToIt)
{
  TemporaryFolder folder;
  const std::string stem = boost::filesystem::read_symlink("/proc/self/exe").stem().string();

  // A stale entry of the link's name is replaced.
  {
    std::ofstream stale((folder.GetPath() / (stem + ".log")).string());
    stale << "stale";
  }

  StandaloneLogStreams logs;
  SetTargetFolder(folder.GetPath().string());
  LOG(WARNING) << "into the folder";
  Flush();

  const boost::filesystem::path link = folder.GetPath() / (stem + ".log");
  ASSERT_TRUE(boost::filesystem::is_symlink(link));
  const std::string target = boost::filesystem::read_symlink(link).string();

  const boost::regex name("^" + stem + "\\.log\\.(\\d{8})-(\\d{6})\\.(\\d+)$");
  boost::smatch match;
  ASSERT_TRUE(boost::regex_match(target, match, name)) << target;
  EXPECT_EQ(std::to_string(getpid()), match[3].str());

  const std::string content = ReadWholeFile(folder.GetPath() / target);
  EXPECT_NE(std::string::npos, content.find("] into the folder\n")) << content;
  EXPECT_EQ(content, ReadWholeFile(link));
}


TEST(LogTargets, FolderTargetNeverTruncatesAFileOfTheSameName)
{
  // Two folder targets within one second of one process name the same file; the second must not
  // wipe what the first wrote. Files for the next seconds are laid out before the call.
  TemporaryFolder folder;
  const std::string stem = boost::filesystem::read_symlink("/proc/self/exe").stem().string();
  const time_t now = time(nullptr);
  for (int i = 0; i < 3; i++)
  {
    const time_t when = now + i;
    struct tm local;
    localtime_r(&when, &local);
    char suffix[64];
    snprintf(suffix, sizeof(suffix), "%04d%02d%02d-%02d%02d%02d.%d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>(getpid()));
    std::ofstream((folder.GetPath() / (stem + ".log." + suffix)).string()) << "earlier\n";
  }

  StandaloneLogStreams logs;
  SetTargetFolder(folder.GetPath().string());
  LOG(ERROR) << "appended";
  Flush();

  const std::string content = ReadWholeFile(folder.GetPath() / (stem + ".log"));
  EXPECT_EQ(0u, content.find("earlier\n")) << content;
  EXPECT_NE(std::string::npos, content.find("] appended\n")) << content;
}


TEST(LogTargets, FolderMustBeAnExistingDirectory)
{
  TemporaryFolder folder;
  const boost::filesystem::path file = folder.GetPath() / "plain-file";
  std::ofstream(file.string()) << "x";

  StandaloneLogStreams logs;
  EXPECT_EQ(ErrorCode_CannotWriteFile,
            ErrorCodeOf([&] { SetTargetFolder((folder.GetPath() / "missing").string()); }));
  EXPECT_EQ(ErrorCode_CannotWriteFile, ErrorCodeOf([&] { SetTargetFolder(file.string()); }));
}
