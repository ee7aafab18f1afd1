/*
 * Runs the resource generator as a child process and checks its exit code, its messages and the
 * files it writes. Each test works in its own temporary folder: it writes a description, passes it
 * to Generate, which adds the dependency file and the stamp, and RunGenerator starts the command
 * through the shell and collects what it prints. The tests cover equal output for equal input,
 * rewriting only what changed, the dependencies named for the build tool, and the refusal of bad
 * input. Pipes, process status and process id are used the POSIX way.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
  // Relative to the output folder. The order is header, accessors, assembly, and
  // RewritesOnlyTheOutputsWhoseContentChanges relies on it when it compares by index.
  const char* const kOutputs[] = {"include/EmbeddedResources.h", "EmbeddedResources.cpp",
                                  "EmbeddedResources.s"};

  // Inside single quotes the shell takes every character literally except the quote itself. That
  // one is written by closing the quotes, adding an escaped quote and opening them again: it's
  // becomes 'it'\''s'.
  std::string ShellQuote(const std::string& text)
  {
    std::string quoted = "'";
    for (char c : text)
    {
      quoted += (c == '\'' ? std::string("'\\''") : std::string(1, c));
    }
    return quoted + "'";
  }

  std::string ReadFile(const fs::path& path)
  {
    std::ifstream input(path, std::ios::binary);
    EXPECT_TRUE(input.good()) << "cannot read " << path;
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  }

  // ASSERT_TRUE leaves only this function, so a caller goes on after a failed write, with the
  // failure recorded.
  void WriteFile(const fs::path& path, const std::string& content)
  {
    fs::create_directories(path.parent_path());
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output << content;
    ASSERT_TRUE(output.good()) << "cannot write " << path;
  }

  struct GeneratorRun
  {
    // Stays -1 when the command could not be started or did not exit normally.
    int exitCode = -1;
    std::string output;  // stdout and stderr together
  };

  class Generator : public ::testing::Test
  {
  protected:
    fs::path work_;

    void SetUp() override
    {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      // The test's name and the process id keep tests apart that run at the same time in several
      // processes.
      work_ = fs::temp_directory_path() /
              ("lumora-generator-" + std::string(info->name()) + "-" + std::to_string(getpid()));
      // Process ids are used again, so a folder of the same name may be left from a run that was
      // cut short.
      fs::remove_all(work_);
      fs::create_directories(work_);
    }

    void TearDown() override
    {
      // With an error code remove_all does not throw on a file system error, so a failed cleanup
      // does not fail the test.
      std::error_code ignored;
      fs::remove_all(work_, ignored);
    }

    GeneratorRun Generate(const fs::path& description, const fs::path& output)
    {
      // The output folder is not created here or by the tests; a successful run has to create it,
      // with the stamp and dependency file in it.
      return RunGenerator({"--depfile", (output / "deps.d").string(), "--stamp",
                           (output / "stamp").string(), description.string(), output.string()});
    }

    static GeneratorRun RunGenerator(const std::vector<std::string>& arguments)
    {
      std::string command = ShellQuote(LUMORA_RESOURCES_GENERATOR);
      for (const std::string& argument : arguments)
      {
        command += " " + ShellQuote(argument);
      }
      // popen passes on standard output only. The redirection brings the error messages into the
      // same text, where the tests look for them.
      command += " 2>&1";

      GeneratorRun run;
      FILE* pipe = popen(command.c_str(), "r");
      if (pipe == nullptr)
      {
        ADD_FAILURE() << "cannot start " << command;
        return run;
      }

      char buffer[4096];
      size_t count;
      // The pipe is read to its end before pclose; a generator with much to say could otherwise be
      // cut off while still writing.
      while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      {
        run.output.append(buffer, count);
      }

      const int status = pclose(pipe);
      // pclose gives a wait status, not the exit code itself, so the macros have to extract it.
      run.exitCode = (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return run;
    }

    // A description of the whole test fixture, paths absolute.
    fs::path DescribeFixture()
    {
      const std::string data = LUMORA_TEST_DATA_DIR;
      fs::path description = work_ / "fixture.txt";
      WriteFile(description,
                "# comment lines and blank lines are ignored\n\n"
                "file GREETING " +
                  data +
                  "/Greeting.txt\n"
                  "file BINARY " +
                  data +
                  "/Binary.bin\n"
                  "file EMPTY " +
                  data +
                  "/Empty.txt\n"
                  "directory ASSETS " +
                  data +
                  "/Assets\n"
                  "directory NESTED " +
                  data + "/Nested\n");
      return description;
    }
  };

  // Puts a file's time stamp well in the past so that any rewrite is visible.
  fs::file_time_type Age(const fs::path& path)
  {
    // Counted from the file's present stamp, not from now: a file left alone through two calls
    // lies 96 hours back. The new stamp is returned for the later comparison.
    const fs::file_time_type old = fs::last_write_time(path) - std::chrono::hours(48);
    fs::last_write_time(path, old);
    return old;
  }
}

TEST_F(Generator, SameInputGivesSameBytesWhateverTheOutputFolder)
{
  // Both runs read the same description, so a difference could come only from the output folder or
  // from the run itself, such as a path or a time written into the output.
  const fs::path description = DescribeFixture();
  const GeneratorRun first = Generate(description, work_ / "first");
  const GeneratorRun second = Generate(description, work_ / "second");
  ASSERT_EQ(0, first.exitCode) << first.output;
  ASSERT_EQ(0, second.exitCode) << second.output;

  for (const char* output : kOutputs)
  {
    SCOPED_TRACE(output);
    const std::string content = ReadFile(work_ / "first" / output);
    EXPECT_FALSE(content.empty());
    EXPECT_EQ(content, ReadFile(work_ / "second" / output));
  }

  // The bytes come in by reference to the files, never as lists of numbers.
  const std::string assembly = ReadFile(work_ / "first" / "EmbeddedResources.s");
  // The assembly refers to the source by path, so the file must still be there when the assembly
  // is assembled.
  EXPECT_NE(std::string::npos,
            assembly.find(".incbin \"" + std::string(LUMORA_TEST_DATA_DIR) + "/Binary.bin\""));
  EXPECT_NE(std::string::npos, assembly.find(".section .rodata"));
  EXPECT_EQ(std::string::npos, assembly.find(".byte 0x"));
}

TEST_F(Generator, RewritesOnlyTheOutputsWhoseContentChanges)
{
  WriteFile(work_ / "input" / "page.html", "<p>one</p>");
  WriteFile(work_ / "input" / "assets" / "a.js", "a");
  // These paths are relative to the description's folder: the generator is started in the test's
  // own working directory, which is never set to work_.
  WriteFile(work_ / "description.txt",
            "file PAGE input/page.html\ndirectory ASSETS input/assets\n");

  const fs::path out = work_ / "out";
  // A first run is needed so that there are outputs and a stamp to age.
  ASSERT_EQ(0, Generate(work_ / "description.txt", out).exitCode);

  auto ageAll = [&] {
    std::vector<fs::file_time_type> times;
    for (const char* output : kOutputs)
    {
      times.push_back(Age(out / output));
    }
    return times;
  };

  // The steps build on each other, each starting from the files and outputs the one before left
  // behind, so their order matters. The three flags follow the order of kOutputs.
  const struct
  {
    const char* what;
    std::function<void()> change;
    bool headerChanges, accessorsChange, assemblyChanges;
  } steps[] = {
    {"nothing changed", [] {}, false, false, false},
    // Same length, other bytes: only the assembly can tell, through its content digest, so that
    // the object that pulls the file in is assembled again.
    {"bytes of a file changed", [&] { WriteFile(work_ / "input" / "page.html", "<p>two</p>"); },
     false, false, true},
    {"file added to a directory", [&] { WriteFile(work_ / "input" / "assets" / "b.js", "b"); },
     false, true, true},
    {"resource renamed",
     [&] {
       // The files stay the same and only the identifier changes, which reaches all three outputs.
       WriteFile(work_ / "description.txt",
                 "file MAIN_PAGE input/page.html\ndirectory ASSETS input/assets\n");
     },
     true, true, true},
  };

  for (const auto& step : steps)
  {
    SCOPED_TRACE(step.what);
    // The stamps are aged before the run, so a file written by it is at least two days newer,
    // however coarse the file system's clock is.
    const std::vector<fs::file_time_type> before = ageAll();
    const fs::file_time_type stampBefore = Age(out / "stamp");

    step.change();
    const GeneratorRun run = Generate(work_ / "description.txt", out);
    ASSERT_EQ(0, run.exitCode) << run.output;

    const bool expected[] = {step.headerChanges, step.accessorsChange, step.assemblyChanges};
    for (size_t i = 0; i < std::size(kOutputs); i++)
    {
      // An unchanged output must keep its aged stamp exactly; otherwise whatever is built from it
      // would be built again.
      EXPECT_EQ(expected[i], fs::last_write_time(out / kOutputs[i]) != before[i]) << kOutputs[i];
    }

    // The stamp is renewed on every run so that the build tool sees the step as done.
    EXPECT_GT(fs::last_write_time(out / "stamp"), stampBefore);
  }
}

TEST_F(Generator, DependencyFileNamesEveryFileAndFolderRead)
{
  const fs::path out = work_ / "out";
  ASSERT_EQ(0, Generate(DescribeFixture(), out).exitCode);

  const std::string deps = ReadFile(out / "deps.d");
  const std::string data = LUMORA_TEST_DATA_DIR;

  // Position 0: the rule has to begin with the stamp as its target.
  EXPECT_EQ(0u, deps.find((out / "stamp").string() + ":"));
  // The space after "/Assets" and "/Nested/sub" makes sure that the folder itself is listed, since
  // the bare name would also be found in the paths of its files. Listing folders lets the build
  // tool notice added files. A space within a name is escaped with a backslash, as a makefile
  // needs it.
  for (const std::string& expected :
       {data + "/Greeting.txt", data + "/Empty.txt", data + "/Assets ", data + "/Assets/alpha.js",
        data + "/Assets/with\\ space.txt", data + "/Nested/sub ", data + "/Nested/sub/inner.txt"})
  {
    EXPECT_NE(std::string::npos, deps.find(expected)) << expected << " missing from\n" << deps;
  }
}

TEST_F(Generator, RefusesBadInputWithAClearMessageAndWritesNothing)
{
  const std::string data = LUMORA_TEST_DATA_DIR;
  const std::string missing = (work_ / "missing.txt").string();

  const struct
  {
    const char* what;
    std::string description;  // empty: no description file at all
    // Each part must occur, in whatever order. ":1:" and ":2:" are the line of the description at
    // fault: a name used twice is reported at its second use.
    std::vector<std::string> messageParts;
  } cases[] = {
    {"missing file", "file GONE " + missing + "\n", {"GONE", missing, "does not exist"}},
    {"missing directory", "directory GONE " + missing + "\n", {"GONE", missing, "does not exist"}},
    {"directory listed as a file",
     "file ASSETS " + data + "/Assets\n",
     {"ASSETS", "not a regular file"}},
    {"file listed as a directory",
     "directory GREETING " + data + "/Greeting.txt\n",
     {"GREETING", "not a directory"}},
    {"lower-case name",
     "file greeting " + data + "/Greeting.txt\n",
     {"greeting", "upper-case identifier", ":1:"}},
    {"name used twice",
     "file SAME " + data + "/Greeting.txt\ndirectory SAME " + data + "/Assets\n",
     {"SAME", "used twice", ":2:"}},
    {"unknown kind", "folder ASSETS " + data + "/Assets\n", {"folder", "unknown kind"}},
    {"line without a path", "file GREETING\n", {"file NAME PATH"}},
    {"no description", "", {"cannot read the build description"}},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const fs::path description = work_ / "description.txt";
    // Takes away the description of the case before, so that the last case really has none.
    fs::remove(description);
    if (!c.description.empty())
    {
      WriteFile(description, c.description);
    }

    // The folder is shared by all cases, which works because none of them may leave a stamp or an
    // assembly behind.
    const fs::path out = work_ / "out";
    const GeneratorRun run = Generate(description, out);

    EXPECT_NE(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("error")) << run.output;
    for (const std::string& part : c.messageParts)
    {
      EXPECT_NE(std::string::npos, run.output.find(part))
        << "\"" << part << "\" missing from: " << run.output;
    }

    // Without a fresh stamp the build tool runs the step again next time.
    EXPECT_FALSE(fs::exists(out / "stamp"));
    EXPECT_FALSE(fs::exists(out / "EmbeddedResources.s"));
  }
}

TEST_F(Generator, RefusesAMalformedCommandLine)
{
  // Covers no arguments at all, a missing output folder, an option without its value, a bad value
  // and an unknown option. RunGenerator quotes each argument, so "not an identifier" arrives as
  // one value and it is the generator that refuses it.
  const std::vector<std::vector<std::string>> commandLines = {
    {},
    {"only-a-description"},
    {"--depfile"},
    {"--symbol-prefix", "not an identifier", "description", "out"},
    {"--unknown", "description", "out"},
  };

  for (const std::vector<std::string>& arguments : commandLines)
  {
    const GeneratorRun run = RunGenerator(arguments);
    EXPECT_NE(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("usage:")) << run.output;
  }
}
