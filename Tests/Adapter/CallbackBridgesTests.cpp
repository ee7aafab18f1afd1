/*
 * Exercises the plain functions through which a host reaches C++ objects: WebDAV collections,
 * chunked request readers and storage commitment handlers, plus the timer that reports a metric.
 * Scripted classes run a replaceable thrower before they answer, so one table of throwers is
 * replayed against the callbacks and the returned codes are compared. Registration tests copy the
 * record handed to the fake host and then compare or call its function pointers as a host would.
 * Several variables at namespace scope are shared by the callbacks and the tests, so a test that
 * changes them clears or restores them itself.
 */
#include "AdapterFixture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>

#include <stdexcept>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  // A collection whose answers and failures the test chooses.
  class ScriptedCollection : public IWebDavCollection
  {
  public:
    // The default does nothing. Each override calls it after recording the path and before
    // producing a result, so a call that throws still leaves its path in the list but no output.
    std::function<void()> thrower = [] {};
    std::list<FileInfo> files;
    std::list<FolderInfo> folders;
    bool exists = true;
    std::vector<Path> paths;
    std::string stored;

    bool IsExistingFolder(const Path& path) override
    {
      paths.push_back(path);
      thrower();
      return exists;
    }
    bool ListFolder(std::list<FileInfo>& f, std::list<FolderInfo>& d, const Path& path) override
    {
      paths.push_back(path);
      thrower();
      f = files;
      d = folders;
      return exists;
    }
    bool GetFile(std::string& content, std::string& mimeType, std::string& dateTime,
                 const Path& path) override
    {
      paths.push_back(path);
      thrower();
      content = "file body";
      mimeType = "text/plain";
      dateTime = "20260101T000000";
      return exists;
    }
    bool StoreFile(const Path& path, const void* data, uint64_t size) override
    {
      paths.push_back(path);
      thrower();
      // The size is used instead of a terminator, since the data arrives as a pointer and a
      // length.
      stored.assign(static_cast<const char*>(data), size);
      return true;
    }
    bool CreateFolder(const Path& path) override
    {
      paths.push_back(path);
      thrower();
      // Returns false where storing and deleting return true, so the table below can tell that the
      // flag carries the result and is not simply set to 1.
      return false;
    }
    bool DeleteItem(const Path& path) override
    {
      paths.push_back(path);
      thrower();
      return true;
    }
  };

  // Filled by the three host callbacks below, one text per accepted item in order of arrival.
  // Tests clear it before a listing, because failAddFileAt_ is compared with its size.
  std::vector<std::string> added_;
  // The number of entries already in added_ at which AddFile refuses. With 1 the first file is
  // recorded and the second refused; -1 never matches a size.
  int failAddFileAt_ = -1;

  // The first parameter is left unnamed because the tests pass null for it; these callbacks must
  // not start using it.
  MorvanePluginErrorCode AddFile(MorvanePluginWebDavCollection*, const char* name, uint64_t size,
                                 const char* mimeType, const char* dateTime)
  {
    if (failAddFileAt_ == static_cast<int>(added_.size()))
    {
      return Morvane::ErrorCode_CannotWriteFile;
    }
    added_.push_back(std::string("file ") + name + " " + std::to_string(size) + " " + mimeType +
                     " " + dateTime);
    return 0;
  }

  MorvanePluginErrorCode AddFolder(MorvanePluginWebDavCollection*, const char* name,
                                   const char* dateTime)
  {
    added_.push_back(std::string("folder ") + name + " " + dateTime);
    return 0;
  }

  MorvanePluginErrorCode RetrieveFile(MorvanePluginWebDavCollection*, const void* data,
                                      uint64_t size, const char* mimeType, const char* dateTime)
  {
    // The content comes with an explicit length, so the text is built from pointer and size.
    added_.push_back(std::string(static_cast<const char*>(data), size) + " " + mimeType + " " +
                     dateTime);
    return 0;
  }

  const char* const kPath[] = {"studies", "2026"};

  // The exception families every trampoline must stop.
  struct Thrower
  {
    const char* name;
    std::function<void()> thrower;
  };
  // The order is part of the contract: the tables of expected codes in the reader and commitment
  // tests are matched to these rows by index. The WebDAV test instead compares the first two names
  // as text, so renaming those rows would change which branch it takes.
  const Thrower kThrowers[] = {
    {"nothing", [] {}},
    {"our exception", [] { throw Morvane::MorvaneException(Morvane::ErrorCode_Timeout); }},
    {"a standard exception", [] { throw std::runtime_error("x"); }},
    {"out of memory", [] { throw std::bad_alloc(); }},
    {"a lexical conversion", [] { boost::lexical_cast<int>("x"); }},
  };
}


TEST(WebDavTrampolines, EveryExceptionBecomesTheDocumentedCode)
{
  ScriptedCollection collection;
  // Starts at 7, which is neither false nor true, so a trampoline that forgot to write the flag
  // would be noticed. Retrieval takes no flag, hence its expected 7.
  uint8_t flag = 7;

  const struct
  {
    const char* name;
    std::function<MorvanePluginErrorCode()> call;
    MorvanePluginErrorCode other;  // the code for anything but our exception
    // Compared only when nothing is thrown; after an exception the flag is not checked.
    uint8_t flagOnSuccess;
  } trampolines[] = {
    {"is existing folder",
     [&] { return IWebDavCollection::WebDavIsExistingFolder(&flag, 2, kPath, &collection); }, 1, 1},
    {"list folder",
     [&] {
       return IWebDavCollection::WebDavListFolder(&flag, nullptr, AddFile, AddFolder, 2, kPath,
                                                  &collection);
     },
     1, 1},
    {"retrieve file",
     [&] {
       return IWebDavCollection::WebDavRetrieveFile(nullptr, RetrieveFile, 2, kPath, &collection);
     },
     -1, 7},
    {"store file",
     [&] {
       return IWebDavCollection::WebDavStoreFileCallback(&flag, 2, kPath, "abc", 3, &collection);
     },
     -1, 1},
    {"create folder",
     [&] { return IWebDavCollection::WebDavCreateFolderCallback(&flag, 2, kPath, &collection); },
     -1, 0},
    {"delete item",
     [&] { return IWebDavCollection::WebDavDeleteItemCallback(&flag, 2, kPath, &collection); }, -1,
     1},
  };

  // Six trampolines times five throwers make thirty calls. The recorded paths and the flag are
  // reset each time, so that no result of an earlier call can satisfy a later check.
  for (const auto& t : trampolines)
  {
    for (const Thrower& thrower : kThrowers)
    {
      SCOPED_TRACE(std::string(t.name) + ", " + thrower.name);
      collection.thrower = thrower.thrower;
      collection.paths.clear();
      flag = 7;
      const MorvanePluginErrorCode code = t.call();
      if (std::string(thrower.name) == "nothing")
      {
        EXPECT_EQ(0, code);
        EXPECT_EQ(t.flagOnSuccess, flag);
      }
      else if (std::string(thrower.name) == "our exception")
      {
        EXPECT_EQ(Morvane::ErrorCode_Timeout, code);
      }
      else
      {
        EXPECT_EQ(t.other, code);
      }
      // Holds after a throw too, because the path is recorded first. It also proves that one host
      // call leads to exactly one call on the collection, with both path components in order.
      EXPECT_EQ((std::vector<IWebDavCollection::Path>{{"studies", "2026"}}), collection.paths);
    }
  }
  // Only the pass without an exception reaches the assignment; the four throwing passes leave the
  // stored text alone.
  EXPECT_EQ("abc", collection.stored);
}


TEST(WebDavTrampolines, ListingAndRetrievalCallTheHostBack)
{
  ScriptedCollection collection;
  // The second file gives no MIME type, and the listing below expects it to reach the host as
  // application/octet-stream.
  collection.files = {{"a.dcm", 10, "t1", "application/dicom"}, {"b.txt", 0, "t2"}};
  collection.folders = {{"sub", "t3"}};
  uint8_t flag = 7;

  added_.clear();
  // A count of 0 with a null array stands for the root and must become an empty path, which is
  // checked through the last recorded path below.
  EXPECT_EQ(0, IWebDavCollection::WebDavListFolder(&flag, nullptr, AddFile, AddFolder, 0, nullptr,
                                                   &collection));
  EXPECT_EQ(1, flag);
  EXPECT_EQ((std::vector<std::string>{"file a.dcm 10 application/dicom t1",
                                      "file b.txt 0 application/octet-stream t2", "folder sub t3"}),
            added_);
  EXPECT_EQ(IWebDavCollection::Path(), collection.paths.back());

  // The host refusing the second file: its code, and the folders are not sent.
  added_.clear();
  failAddFileAt_ = 1;
  EXPECT_EQ(Morvane::ErrorCode_CannotWriteFile,
            IWebDavCollection::WebDavListFolder(&flag, nullptr, AddFile, AddFolder, 0, nullptr,
                                                &collection));
  // Only a.dcm was recorded: AddFile returns its error before adding b.txt.
  EXPECT_EQ(1u, added_.size());
  // The variable outlives this test, so the refusal is switched off again.
  failAddFileAt_ = -1;

  // An empty folder, and a missing one.
  collection.files.clear();
  collection.folders.clear();
  added_.clear();
  EXPECT_EQ(0, IWebDavCollection::WebDavListFolder(&flag, nullptr, AddFile, AddFolder, 0, nullptr,
                                                   &collection));
  EXPECT_EQ(1, flag);
  // A missing folder is not an error: the code stays 0 and only the flag drops from 1 to 0.
  collection.exists = false;
  EXPECT_EQ(0, IWebDavCollection::WebDavListFolder(&flag, nullptr, AddFile, AddFolder, 0, nullptr,
                                                   &collection));
  EXPECT_EQ(0, flag);
  // Retrieval has no flag to report a missing file, so the sign is a code of 0 with the callback
  // not called, which leaves added_ empty.
  EXPECT_EQ(0,
            IWebDavCollection::WebDavRetrieveFile(nullptr, RetrieveFile, 0, nullptr, &collection));
  EXPECT_TRUE(added_.empty());

  collection.exists = true;
  EXPECT_EQ(0,
            IWebDavCollection::WebDavRetrieveFile(nullptr, RetrieveFile, 0, nullptr, &collection));
  EXPECT_EQ((std::vector<std::string>{"file body text/plain 20260101T000000"}), added_);
}


// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CallbackBridgesTest : public AdapterTest
{
};


TEST_F(CallbackBridgesTest, WebDavRegistrationHandsOverTheTrampolinesAndTheCollection)
{
  ScriptedCollection collection;
  MorvanePluginRegisterWebDavCollection received{};
  host_.HandleService(MorvanePluginService_RegisterWebDavCollection, [&](const void* p) {
    // The whole record is copied so its pointers can be compared after registration returns, while
    // the address text is checked during the call.
    received = *static_cast<const MorvanePluginRegisterWebDavCollection*>(p);
    EXPECT_EQ("/webdav", std::string(received.uri));
    return MorvanePluginErrorCode(0);
  });

  IWebDavCollection::Register("/webdav", collection);
  // The payload is the address of the caller's object, not of a copy, so a collection has to
  // outlive its use by the host.
  EXPECT_EQ(&collection, received.payload);
  EXPECT_EQ(&IWebDavCollection::WebDavIsExistingFolder, received.isExistingFolder);
  EXPECT_EQ(&IWebDavCollection::WebDavListFolder, received.listFolder);
  EXPECT_EQ(&IWebDavCollection::WebDavRetrieveFile, received.retrieveFile);
  EXPECT_EQ(&IWebDavCollection::WebDavStoreFileCallback, received.storeFile);
  EXPECT_EQ(&IWebDavCollection::WebDavCreateFolderCallback, received.createFolder);
  EXPECT_EQ(&IWebDavCollection::WebDavDeleteItemCallback, received.deleteItem);

  // From here the service answers with this code, which registration must turn into an exception
  // carrying the same code.
  host_.FailService(MorvanePluginService_RegisterWebDavCollection,
                    Morvane::ErrorCode_NotImplemented);
  EXPECT_EQ(Morvane::ErrorCode_NotImplemented,
            ThrownCode([&] { IWebDavCollection::Register("/webdav", collection); }));
}


namespace
{
  // Counts all readers destroyed, including those of the later loop, so the check for 1 has to
  // come right after the first finalize.
  int readersDestroyed_ = 0;
  // Shared by the factory and both reader methods. It outlives a test, so it must be set back to
  // doing nothing.
  std::function<void()> readerThrower_ = [] {};

  class ScriptedReader : public IChunkedRequestReader
  {
  public:
    std::string body;
    ~ScriptedReader() override { readersDestroyed_++; }
    void AddChunk(const void* data, size_t size) override
    {
      readerThrower_();
      body.append(static_cast<const char*>(data), size);
    }
    void Execute(MorvanePluginRestOutput* output) override
    {
      readerThrower_();
      // Sends the joined chunks back, which lets the test see in the answer that they arrived
      // complete and in order.
      AnswerString(output, body, "text/plain");
    }
  };

  IChunkedRequestReader* MakeReader(const char*, const MorvanePluginHttpRequest*)
  {
    // Throws before the allocation, so a failing factory leaves no reader to release.
    readerThrower_();
    return new ScriptedReader;
  }

  // Never run here; the test only checks that a GET handler was registered.
  void AnswerOk(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    AnswerString(output, "ok", "text/plain");
  }
}


TEST_F(CallbackBridgesTest, ChunkedRoutesOfferOnlyTheirMethodsAndStopEveryException)
{
  MorvanePluginChunkedRestCallbackRecord received{};
  std::string expression;
  host_.HandleService(MorvanePluginService_RegisterChunkedRestCallback, [&](const void* p) {
    received = *static_cast<const MorvanePluginChunkedRestCallbackRecord*>(p);
    expression = received.pathRegularExpression;  // the text is valid during the call only
    return MorvanePluginErrorCode(0);
  });

  // Handlers are given for GET and POST only. The two omitted ones must reach the host as null.
  RegisterChunkedRestCallback<AnswerOk, MakeReader>("/upload/(.*)");
  EXPECT_EQ("/upload/(.*)", expression);
  EXPECT_NE(nullptr, received.getHandler);
  EXPECT_NE(nullptr, received.postHandler);
  EXPECT_EQ(nullptr, received.deleteHandler);
  EXPECT_EQ(nullptr, received.putHandler);
  EXPECT_EQ(&Internals::ChunkedRequestReaderAddChunk, received.addChunk);
  EXPECT_EQ(&Internals::ChunkedRequestReaderExecute, received.execute);
  EXPECT_EQ(&Internals::ChunkedRequestReaderFinalize, received.finalize);

  // A request as the host runs it: factory, chunks, execute, finalize.
  MorvanePluginServerChunkedRequestReader* reader = nullptr;
  ASSERT_EQ(0, received.postHandler(&reader, "/upload/x", nullptr));
  ASSERT_NE(nullptr, reader);
  // "ab" and then "c" must come out as one answer "abc", which shows that both calls reached the
  // same reader.
  EXPECT_EQ(0, received.addChunk(reader, "ab", 2));
  EXPECT_EQ(0, received.addChunk(reader, "c", 1));
  MorvanePluginRestOutput* output = reinterpret_cast<MorvanePluginRestOutput*>(0x30);
  EXPECT_EQ(0, received.execute(reader, output));
  auto answers = host_.Calls(MorvanePluginService_AnswerBuffer);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("abc", *answers[0].body);
  // Finalize destroys the reader the factory made, so the handle must not be used afterwards.
  received.finalize(reader);
  EXPECT_EQ(1, readersDestroyed_);
  // A null handle must be accepted without a crash.
  received.finalize(nullptr);

  // Row i belongs to kThrowers[i]. A failed lexical conversion gives BadFileFormat here, while
  // other standard exceptions give 1.
  const struct
  {
    const char* name;
    MorvanePluginErrorCode expected;
  } codes[] = {
    {"nothing", 0},
    {"our exception", Morvane::ErrorCode_Timeout},
    {"a standard exception", 1},
    {"out of memory", 1},
    {"a lexical conversion", Morvane::ErrorCode_BadFileFormat},
  };
  // Lives on the stack and therefore must never be passed to finalize, which destroys what it is
  // given.
  ScriptedReader direct;
  for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); i++)
  {
    SCOPED_TRACE(codes[i].name);
    readerThrower_ = kThrowers[i].thrower;
    auto* handle = reinterpret_cast<MorvanePluginServerChunkedRequestReader*>(&direct);
    EXPECT_EQ(codes[i].expected, Internals::ChunkedRequestReaderAddChunk(handle, "x", 1));
    EXPECT_EQ(codes[i].expected, Internals::ChunkedRequestReaderExecute(handle, output));
    // Starts non-null to prove that a failing factory callback writes null. The finalize below
    // depends on that, since it would otherwise try to destroy an object at address 1.
    MorvanePluginServerChunkedRequestReader* made =
      reinterpret_cast<MorvanePluginServerChunkedRequestReader*>(0x1);
    EXPECT_EQ(codes[i].expected, received.postHandler(&made, "/upload/x", nullptr));
    if (codes[i].expected != 0)
    {
      EXPECT_EQ(nullptr, made);
    }
    received.finalize(made);
  }
  // The last row left a throwing function here, which would affect later uses of the factory or
  // readers.
  readerThrower_ = [] {};

  // A missing reader is reported as -1, which differs from the 1 given for a general exception.
  EXPECT_EQ(-1, Internals::ChunkedRequestReaderAddChunk(nullptr, "x", 1));
  EXPECT_EQ(-1, Internals::ChunkedRequestReaderExecute(nullptr, output));

  host_.FailService(MorvanePluginService_RegisterChunkedRestCallback,
                    Morvane::ErrorCode_NotImplemented);
  EXPECT_EQ(Morvane::ErrorCode_NotImplemented,
            ThrownCode([] { RegisterChunkedRestCallback<AnswerOk, MakeReader>("/upload/(.*)"); }));
}


namespace
{
  class ScriptedCommitment : public IStorageCommitmentScpHandler
  {
  public:
    // Static, because the count is read after the handler itself is gone.
    static int destroyed;
    std::function<void()> thrower = [] {};
    std::string asked;
    ~ScriptedCommitment() override { destroyed++; }
    MorvanePluginStorageCommitmentFailureReason Lookup(const std::string& sopClass,
                                                       const std::string& sopInstance) override
    {
      thrower();
      asked = sopClass + "/" + sopInstance;
      return MorvanePluginStorageCommitmentFailureReason_NoSuchObjectInstance;
    }
  };
  int ScriptedCommitment::destroyed = 0;
}


TEST(StorageCommitmentTrampolines, LookupAndDestruction)
{
  // Allocated with new because the Destructor callback below deletes it.
  ScriptedCommitment* handler = new ScriptedCommitment;
  int32_t reason = -1;
  EXPECT_EQ(0, IStorageCommitmentScpHandler::Lookup(&reason, handler, "1.2", "3.4"));
  EXPECT_EQ(MorvanePluginStorageCommitmentFailureReason_NoSuchObjectInstance, reason);
  EXPECT_EQ("1.2/3.4", handler->asked);

  // Matched to kThrowers by index. Unlike the chunked reader, this callback gives a failed lexical
  // conversion the general code 1.
  const MorvanePluginErrorCode expected[] = {0, Morvane::ErrorCode_Timeout, 1, 1, 1};
  for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++)
  {
    SCOPED_TRACE(kThrowers[i].name);
    handler->thrower = kThrowers[i].thrower;
    EXPECT_EQ(expected[i], IStorageCommitmentScpHandler::Lookup(&reason, handler, "1.2", "3.4"));
  }

  // Ends the handler's life, so nothing may use it below. The null call that follows must do
  // nothing, which keeps the count at 1.
  IStorageCommitmentScpHandler::Destructor(handler);
  IStorageCommitmentScpHandler::Destructor(nullptr);
  EXPECT_EQ(1, ScriptedCommitment::destroyed);
}


TEST_F(CallbackBridgesTest, MetricsTimerSendsWholeMilliseconds)
{
  using boost::posix_time::microseconds;
  const boost::posix_time::ptime start(boost::gregorian::date(2026, 1, 1));
  // Partial milliseconds are cut off, not rounded: 2900 microseconds are 2.9 ms and give 2, and
  // 999 microseconds give 0.
  EXPECT_EQ(2.0f, MetricsTimer::ElapsedMilliseconds(start, start + microseconds(2900)));
  EXPECT_EQ(0.0f, MetricsTimer::ElapsedMilliseconds(start, start + microseconds(999)));
  EXPECT_EQ(1500.0f, MetricsTimer::ElapsedMilliseconds(start, start + microseconds(1500000)));

  std::vector<std::string> received;
  host_.HandleService(MorvanePluginService_SetMetricsValue, [&](const void* p) {
    const auto& r = *static_cast<const MorvanePluginSetMetricsValue*>(p);
    // The measured time differs from run to run, so only its sign is recorded next to the name and
    // type.
    received.push_back(std::string(r.name) + " " + std::to_string(r.type) + " " +
                       (r.value >= 0 ? "ok" : "negative"));
    return MorvanePluginErrorCode(0);
  });
  {
    // The inner block ends the timer's life, and its destructor is what sends the value.
    MetricsTimer timer("lumora_test_duration");
  }
  EXPECT_EQ((std::vector<std::string>{"lumora_test_duration 1 ok"}), received);

  // Without a context the measure is dropped, and nothing escapes the destructor.
  ResetGlobalContext();
  {
    MetricsTimer timer("lost");
  }
  // Puts back the context that SetUp installed, before TearDown runs. The count below is still 1,
  // so the timer named "lost" sent nothing.
  SetGlobalContext(host_.GetContext());
  EXPECT_EQ(1u, received.size());
}
