/*
 * Exercises FilesystemStorage on real scratch folders: layout, reading and writing, log lines,
 * racing writers, failed writes, removal and listing. Blobs mostly go through the Create and Read
 * helpers, and the folder is then listed directly, which also reveals temporary files that the
 * storage itself would not report. The file size limit is set in a child process and the changed
 * file system user in a separate thread, so that neither reaches the other tests.
 */
#include "ChildProcess.h"
#include "ExpectThrows.h"
#include "FileStorage/FilesystemStorage.h"
#include "LogCapture.h"
#include "ScratchFolder.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Morvane;

namespace
{
  // kUuid and kOther share the prefix 4d8e and so the folders 4d/8e, while kElsewhere lies in
  // a1/b2. The tests of shared and tidied folders depend on these prefixes.
  const std::string kUuid = "4d8e1c2a-0000-4000-8000-000000000001";
  const std::string kOther = "4d8e9999-0000-4000-8000-000000000002";  // same two folders
  const std::string kElsewhere = "a1b2c3d4-0000-4000-8000-000000000003";

  // Moves the returned buffer into a string. Exceptions of the storage pass through, so the helper
  // can be called inside ExpectMorvaneError.
  std::string Read(IStorageArea& area, const std::string& uuid)
  {
    std::string content;
    area.Read(uuid, FileContentType_Dicom)->MoveToString(content);
    return content;
  }

  // The size goes along with the pointer, so a content with null bytes is stored whole.
  void Create(IStorageArea& area, const std::string& uuid, const std::string& content)
  {
    area.Create(uuid, content.data(), content.size(), FileContentType_Dicom);
  }

  // A line shorter than the prefix compares as different and is not counted.
  size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
  {
    size_t count = 0;
    for (const std::string& line : lines)
    {
      count += (line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0);
    }
    return count;
  }
}

TEST(FilesystemStorage, PathsLieInTwoFoldersNamedByTheFirstFourCharacters)
{
  ScratchFolder folder;
  // The folder "store" does not exist yet, so building the storage has to create it. GetPath then
  // answers for a blob that was never written: "4d" is the first pair of characters of the uuid
  // and "8e" the second.
  const FilesystemStorage storage(folder.PathOf("store"));
  EXPECT_TRUE(boost::filesystem::is_directory(folder.PathOf("store"))) << "the root is created";
  EXPECT_EQ(folder.PathOf("store/4d/8e/" + kUuid), storage.GetPath(kUuid));
}

TEST(FilesystemStorage, EveryOperationRefusesATextThatIsNotAUuid)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());

  // The last two texts have the right length of 36 characters, so a check of the length alone
  // would let them through; the slash in them has to be noticed.
  const char* const notUuids[] = {
    "",
    "4d8e",
    "../../../../etc/passwd",
    "4d8e1c2a-0000-4000-8000-00000000000",    // 35 characters
    "4d8e1c2a-0000-4000-8000-0000000000011",  // 37 characters
    "4d8e1c2a/0000-4000-8000-000000000001",
    "../e1c2a-0000-4000-8000-000000000001",
  };
  for (const std::string uuid : notUuids)
  {
    SCOPED_TRACE(uuid);
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { storage.GetPath(uuid); });
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { Create(storage, uuid, "x"); });
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { Read(storage, uuid); });
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                       [&] { storage.ReadRange(uuid, FileContentType_Dicom, 0, 1); });
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                       [&] { storage.Remove(uuid, FileContentType_Dicom); });
  }
  // Create was among the refused calls, so the empty listing shows that a refusal leaves no file
  // behind.
  EXPECT_TRUE(folder.ListFiles().empty());
}

TEST(FilesystemStorage, StoresReadsAndRemovesBytes)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  // The explicit length of 8 keeps the leading null byte, at which a plain C string would end:
  // five single bytes and three letters.
  const std::string bytes("\0\x01\xff\r\nend", 8);

  Create(storage, kUuid, bytes);
  EXPECT_EQ(bytes, Read(storage, kUuid));
  EXPECT_EQ(bytes.size(), storage.GetSize(kUuid));
  EXPECT_EQ(std::vector<std::string>{"4d/8e/" + kUuid}, folder.ListFiles())
    << "one file under its final name, no temporary left";
  EXPECT_TRUE(storage.HasReadRange());

  storage.Remove(kUuid, FileContentType_Dicom);
  EXPECT_TRUE(folder.ListFiles().empty());
  ExpectMorvaneError(ErrorCode_NotARegularFile, [&] { Read(storage, kUuid); });
}

TEST(FilesystemStorage, ReadRangeGivesTheBytesAskedForOrRefuses)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  Create(storage, kUuid, "0123456789");

  // The end is exclusive: 3 to 6 gives bytes 3, 4 and 5, and an end of 10 is allowed for ten
  // bytes. An empty range is valid, but a reversed one or one past the end is refused rather than
  // cut short.
  const struct
  {
    uint64_t start;
    uint64_t end;
    const char* expected;  // null: ErrorCode_ParameterOutOfRange
    // clang-format off
  } cases[] = {
    { 0, 10, "0123456789" },
    { 3, 6,  "345" },
    { 5, 5,  "" },
    { 8, 11, nullptr },  // beyond the end
    { 6, 3,  nullptr },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    if (c.expected == nullptr)
    {
      ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                         [&] { storage.ReadRange(kUuid, FileContentType_Dicom, c.start, c.end); });
    }
    else
    {
      std::string content;
      storage.ReadRange(kUuid, FileContentType_Dicom, c.start, c.end)->MoveToString(content);
      EXPECT_EQ(c.expected, content);
    }
  }
}

TEST(FilesystemStorage, LogsEachOperationWithTheUuidAndTheTypeName)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  LogCapture log;

  storage.Create(kUuid, "abc", 3, FileContentType_DicomAsJson);
  std::string ignored;
  storage.Read(kUuid, FileContentType_DicomAsJson)->MoveToString(ignored);
  // The blob was created with another type. The type appears in the log line but does not select
  // the file, so reading and removing with 1500 still find it.
  storage.ReadRange(kUuid, static_cast<FileContentType>(1500), 1, 2)->MoveToString(ignored);
  storage.Remove(kUuid, static_cast<FileContentType>(1500));

  const std::vector<std::string> lines = log.Infos();
  // Create, Read and ReadRange log one line before and one after the work, Remove a single one: 2
  // + 2 + 2 + 1 = 7.
  ASSERT_EQ(7u, lines.size());
  EXPECT_EQ("Creating attachment \"" + kUuid + "\" of \"JSON summary of DICOM\" type", lines[0]);
  // The duration changes from run to run, so the comparison stops before it; a find result of 0
  // means that the line starts with this text.
  EXPECT_EQ(0u, lines[1].find("Created attachment \"" + kUuid + "\" (3bytes in ")) << lines[1];
  EXPECT_EQ("Reading attachment \"" + kUuid + "\" of \"JSON summary of DICOM\" content type",
            lines[2]);
  EXPECT_EQ(0u, lines[3].find("Read attachment \"" + kUuid + "\" (3bytes in ")) << lines[3];
  EXPECT_EQ(
    "Reading attachment \"" + kUuid + "\" of \"User-defined\" content type (range from 1 to 2)",
    lines[4]);
  EXPECT_EQ(0u, lines[5].find("Read range of attachment \"" + kUuid + "\" (1bytes in "))
    << lines[5];
  // Remove writes the type as a number, where the reading lines give its name.
  EXPECT_EQ("Deleting attachment \"" + kUuid + "\" of type 1500", lines[6]);
}

TEST(FilesystemStorage, ASecondCreateOfTheSameUuidIsRefusedAndChangesNothing)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  Create(storage, kUuid, "first");

  ExpectMorvaneError(ErrorCode_InternalError, "This file UUID already exists",
                     [&] { Create(storage, kUuid, "second, longer"); });
  EXPECT_EQ("first", Read(storage, kUuid));
  EXPECT_EQ(std::vector<std::string>{"4d/8e/" + kUuid}, folder.ListFiles());
}

TEST(FilesystemStorage, WritersRacingForOneUuidLeaveOneWholeBlob)
{
  // Both writers may pass the existence test; the move into place must still refuse the second.
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  // Length and letter both differ, so a blob mixed from the two writers would equal neither
  // string.
  const std::string contents[2] = {std::string(200000, 'a'), std::string(100000, 'b')};

  for (int round = 0; round < 20; round++)
  {
    const std::string uuid = Toolbox::GenerateUuid();
    // Works as a starting line: each thread counts itself in and spins until both have arrived,
    // which brings the two Create calls close together.
    std::atomic<int> ready(0);
    std::atomic<int> successes(0);
    std::atomic<int> refusals(0);

    std::vector<std::thread> writers;
    for (const std::string& content : contents)
    {
      writers.emplace_back([&, content] {
        ready++;
        while (ready < 2)
        {
        }
        try
        {
          Create(storage, uuid, content);
          successes++;
        }
        catch (const MorvaneException& e)
        {
          // The loser gets the same code as in a plain second Create. It has to be caught here, as
          // an exception that leaves a thread function ends the process.
          EXPECT_EQ(ErrorCode_InternalError, e.GetErrorCode());
          refusals++;
        }
      });
    }
    // The threads refer to the uuid and the counters of this round, so both must finish before the
    // round ends and before the counters are read.
    for (std::thread& writer : writers)
    {
      writer.join();
    }

    EXPECT_EQ(1, successes.load());
    EXPECT_EQ(1, refusals.load());
    const std::string stored = Read(storage, uuid);
    EXPECT_TRUE(stored == contents[0] || stored == contents[1]) << "size " << stored.size();
  }

  std::set<std::string> listed;
  storage.ListAllFiles(listed);
  EXPECT_EQ(20u, listed.size());
  EXPECT_EQ(20u, folder.ListFiles().size()) << "no temporary file left by the losers";
}

TEST(FilesystemStorage, AFileInThePathIsReportedAtOnce)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  folder.CreateFile("4d", "a file where the first folder should be");
  LogCapture log;

  ExpectMorvaneError(ErrorCode_DirectoryIsRegularFile, "One of the element of the path is a file",
                     [&] { Create(storage, kUuid, "x"); });
  EXPECT_EQ(0u, CountStartingWith(log.Infos(), "Retrying")) << "no second attempt";

  // Here the first folder a1 is a real one and the obstacle is one level deeper, on the path of
  // kElsewhere.
  folder.CreateFile("a1/b2", "a file where the second folder should be");
  ExpectMorvaneError(ErrorCode_DirectoryIsRegularFile, [&] { Create(storage, kElsewhere, "x"); });
}

TEST(FilesystemStorage, AWriteIntoAReadOnlyFolderFailsAfterThreeAttemptsLeavingNothing)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.PathOf("store"));
  // This has to follow the constructor, which creates the folder. Mode 0555 still allows listing
  // and entering it, but not adding to it.
  ASSERT_EQ(0, chmod(folder.PathOf("store").c_str(), 0555));

  bool denied = false;
  LogCapture log;
  std::thread thread([&] {
    // Permission bits do not stop root, so under root the thread takes on an unprivileged file
    // system user. It never switches back; the change ends with the thread.
    if (geteuid() == 0)
    {
      setfsuid(65534);  // the rights of another user, for this thread only
    }
    // The probe tells whether the denial really holds. If the folder can be made after all, the
    // thread leaves early and the test is skipped after the join.
    denied = (mkdir(folder.PathOf("store/probe").c_str(), 0777) != 0);
    if (!denied)
    {
      return;
    }

    ExpectMorvaneError(ErrorCode_CannotWriteFile,
                       [&] { Create(storage, kUuid, std::string(1000, 'x')); });
  });
  thread.join();
  // Write access comes back before the skip or the checks below can end the test.
  chmod(folder.PathOf("store").c_str(), 0755);

  if (!denied)
  {
    // GTEST_SKIP returns from the function that holds it, so it stands in the test body and not in
    // the thread.
    GTEST_SKIP() << "cannot take the write access away here";
  }
  // Three attempts are the first one and two retries, and only the retries log this line.
  EXPECT_EQ(2u, CountStartingWith(log.Infos(), "Retrying to create attachment \"" + kUuid +
                                                 "\" of \"DICOM\" type"));
  EXPECT_TRUE(folder.ListFiles().empty());
}

TEST(FilesystemStorage, AFullDiskNeverLeavesAHalfWrittenBlob)
{
  // A file size limit makes every write beyond it fail as a full disk does (EFBIG instead of
  // ENOSPC), in a child process so that the limit stays there.
  ScratchFolder folder;
  ExpectInChildProcess([&] {
    FilesystemStorage storage(folder.GetPath());
    // This blob shares 4d/8e with the one that fails, so cleaning up after the failure must leave
    // the folder and its other file alone.
    Create(storage, kOther, "small, written before the disk fills");

    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the storage can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // The limit is 65536 bytes against a blob of 1048576, so there is room for a first part before
    // the writing fails.
    limit.rlim_cur = limit.rlim_max = 64 * 1024UL;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));

    ExpectMorvaneError(ErrorCode_CannotWriteFile,
                       [&] { Create(storage, kUuid, std::string(1024 * 1024UL, 'x')); });

    EXPECT_FALSE(boost::filesystem::exists(storage.GetPath(kUuid)));
    EXPECT_EQ(std::vector<std::string>{"4d/8e/" + kOther}, folder.ListFiles())
      << "neither the blob nor its temporary file";
    EXPECT_EQ("small, written before the disk fills", Read(storage, kOther));

    // Once there is room again, the same uuid can be stored.
    Create(storage, kUuid, "fits");
    // The limit is still in force, but four bytes lie far below it. Success shows that the failed
    // attempt left nothing that blocks the uuid.
    EXPECT_EQ("fits", Read(storage, kUuid));
  });
}

TEST(FilesystemStorage, FsyncStoresTheSame)
{
  ScratchFolder folder;
  // With this flag set, the content and the single file are checked; whether the data has reached
  // the disk is not observed.
  FilesystemStorage storage(folder.GetPath(), true);
  Create(storage, kUuid, "durable");
  EXPECT_EQ("durable", Read(storage, kUuid));
  EXPECT_EQ(1u, folder.ListFiles().size());
}

TEST(FilesystemStorage, RemoveIgnoresWhatIsMissingAndTidiesEmptyFolders)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());

  storage.Remove(kUuid, FileContentType_Dicom);  // nothing there: no error

  Create(storage, kUuid, "a");
  Create(storage, kOther, "b");
  // The first removal must keep the shared folders, as kOther is still inside; only the second one
  // empties them.
  storage.Remove(kUuid, FileContentType_Dicom);
  EXPECT_TRUE(boost::filesystem::is_directory(folder.PathOf("4d/8e"))) << "still holds kOther";

  storage.Remove(kOther, FileContentType_Dicom);
  EXPECT_FALSE(boost::filesystem::exists(folder.PathOf("4d"))) << "both folders went";
  EXPECT_TRUE(boost::filesystem::is_directory(folder.GetPath())) << "not the root";

  // A folder that holds something else stays.
  Create(storage, kUuid, "a");
  // The extra file lies in 4d and not in 4d/8e, so tidying takes the inner folder and stops at the
  // outer one.
  folder.CreateFile("4d/unrelated", "kept");
  storage.Remove(kUuid, FileContentType_Dicom);
  EXPECT_FALSE(boost::filesystem::exists(folder.PathOf("4d/8e")));
  EXPECT_EQ(std::vector<std::string>{"4d/unrelated"}, folder.ListFiles());
}

TEST(FilesystemStorage, ListsOnlyFilesLaidOutAsAttachments)
{
  ScratchFolder folder;
  FilesystemStorage storage(folder.GetPath());
  Create(storage, kUuid, "a");
  Create(storage, kElsewhere, "b");

  const std::string strays[] = {
    kOther,                               // directly in the root
    "4d/" + kOther,                       // one folder only
    "4d/8f/" + kOther,                    // folders that do not match its name
    "8e/4d/" + kOther,                    // the two folders swapped
    "4d/8e/extra/" + kOther,              // too deep
    "4d/8e/not-a-uuid",                   // not a uuid
    "4d/8e/" + kOther + ".tmp-" + kUuid,  // what an interrupted write leaves
    "x/4d/8e/" + kOther,                  // below a folder of the root
  };
  for (const std::string& stray : strays)
  {
    folder.CreateFile(stray, "stray");
  }
  // A folder with a valid uuid as its name, in the matching place: the layout is right, but it is
  // not a file and must not be listed.
  boost::filesystem::create_directories(
    folder.PathOf("a1/b2/a1b2ffff-0000-4000-8000-000000000009"));

  // The old entry must be gone afterwards: ListAllFiles replaces the content of the set instead of
  // adding to it.
  std::set<std::string> listed = {"stale entry"};
  storage.ListAllFiles(listed);
  EXPECT_EQ((std::set<std::string>{kUuid, kElsewhere}), listed);

  storage.Clear();
  storage.ListAllFiles(listed);
  EXPECT_TRUE(listed.empty());
  // The eight files are the strays above. The temporary file of an interrupted write is among
  // them, so Clear does not tidy those up.
  EXPECT_EQ(8u, folder.ListFiles().size()) << "Clear removes attachments only";

  boost::filesystem::remove_all(folder.GetPath());
  storage.ListAllFiles(listed);
  EXPECT_TRUE(listed.empty()) << "a missing root lists nothing";
}

TEST(FilesystemStorage, ReportsTheSpaceOfItsFileSystem)
{
  ScratchFolder folder;
  const FilesystemStorage storage(folder.GetPath());
  EXPECT_GT(storage.GetCapacity(), 0u);
  EXPECT_LE(storage.GetAvailableSpace(), storage.GetCapacity());
  // A missing blob has its own code here, where Read gives ErrorCode_NotARegularFile.
  ExpectMorvaneError(ErrorCode_InexistentFile, [&] { storage.GetSize(kUuid); });
}

TEST(FilesystemStorage, ARootThatIsAFileIsRefused)
{
  ScratchFolder folder;
  const std::string file = folder.CreateFile("file", "x");
  // The constructor itself throws, so the object is built inside the callable.
  ExpectMorvaneError(ErrorCode_DirectoryIsRegularFile, [&] { FilesystemStorage storage(file); });
}
