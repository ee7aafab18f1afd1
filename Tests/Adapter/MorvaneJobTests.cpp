/*
 * Runs MorvaneJob against a fake host that creates, submits, polls and frees jobs. The fixture's
 * handlers keep the callbacks handed over at creation, so a test can call them as the host would,
 * and they answer job queries from a scripted queue of states. Ownership is the main thread: a job
 * belongs to the host once created, and a shared destruction counter shows who destroyed it and
 * when. Finalization must happen once per job, either during the test or in TearDown, which is why
 * each host record remembers whether it was done.
 */
#include "AdapterFixture.h"

#include <deque>
#include <limits>
#include <stdexcept>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  // A job whose behaviour the test chooses; counts its destruction.
  class ScriptedJob : public MorvaneJob
  {
  public:
    // Points to a counter owned by the test, which must outlive the job.
    int* destroyed;
    std::function<MorvanePluginJobStepStatus()> step = [] {
      return MorvanePluginJobStepStatus_Success;
    };
    // Shared by Stop() and Reset(), so one thrower tests both callbacks.
    std::function<void()> stopOrReset = [] {};
    int lastStopReason = 0;

    explicit ScriptedJob(int* destroyedCounter) :
      MorvaneJob("Scripted"),
      destroyed(destroyedCounter)
    {
    }
    ~ScriptedJob() override { (*destroyed)++; }

    MorvanePluginJobStepStatus Step() override { return step(); }
    void Stop(MorvanePluginJobStopReason reason) override
    {
      // Stored before the call below, which may throw, so the reason is kept even for a failing
      // stop.
      lastStopReason = reason;
      stopOrReset();
    }
    void Reset() override { stopOrReset(); }

    using MorvaneJob::ClearSerialized;
    using MorvaneJob::UpdateContent;
    using MorvaneJob::UpdateProgress;
    using MorvaneJob::UpdateSerialized;
  };

  // What the fake host remembers about a job; its address serves as the opaque handle given to the
  // plugin.
  struct HostJob
  {
    MorvanePluginCreateJob record;
    // A copy of the type name, so that it can be checked without relying on the caller's pointer
    // after the service has returned.
    std::string type;
    // Guards against finalizing twice, which would delete the same job a second time.
    bool finalized = false;
  };
}


class MorvaneJobTest : public AdapterTest
{
protected:
  int destroyed_ = 0;
  // Owns the records, which are deleted in TearDown and not on FreeJob, so tests can still look at
  // them afterwards.
  std::vector<HostJob*> created_;
  std::vector<int32_t> priorities_;
  std::deque<std::string> states_;  // the successive answers of GET /jobs/<id>
  // Any value other than 0 makes the host refuse submissions with that code.
  MorvanePluginErrorCode submitResult_ = 0;

  void SetUp() override
  {
    AdapterTest::SetUp();

    host_.HandleService(MorvanePluginService_CreateJob, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginCreateJob*>(params);
      HostJob* job = new HostJob{r, r.type, false};
      created_.push_back(job);
      *r.target = reinterpret_cast<MorvanePluginJob*>(job);
      return MorvanePluginErrorCode(0);
    });

    host_.HandleService(MorvanePluginService_SubmitJob, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginSubmitJob*>(params);
      // Noted before the refusal check, so a refused submission leaves its priority here too.
      priorities_.push_back(r.priority);
      if (submitResult_ != 0)
      {
        return submitResult_;
      }
      *r.resultId = host_.AllocateStringForTest("job-1");
      return MorvanePluginErrorCode(0);
    });

    // Freeing a handle finalizes the job, which destroys the plugin's object, but keeps the host's
    // own record.
    host_.HandleService(MorvanePluginService_FreeJob, [](const void* params) {
      HostJob* job =
        reinterpret_cast<HostJob*>(static_cast<const MorvanePluginFreeJob*>(params)->job);
      job->record.finalize(job->record.job);
      job->finalized = true;
      return MorvanePluginErrorCode(0);
    });

    host_.HandleService(MorvanePluginService_RestApiGet, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginRestApiGet*>(params);
      // With no state queued the job counts as unknown, which is how the waiting test gets its
      // missing job.
      if (std::string(r.uri) != "/jobs/job-1" || states_.empty())
      {
        return MorvanePluginErrorCode(17);
      }
      const std::string body = states_.front();
      // The last state is kept and repeated for further queries. One queued "Success" can thus
      // serve a whole table of submissions.
      if (states_.size() > 1)
      {
        states_.pop_front();
      }
      // The answer is allocated through the host because the plugin gives the buffer back to it;
      // the size is passed along, as no terminating zero is copied.
      r.target->data = host_.AllocateForTest(body.size());
      r.target->size = static_cast<uint32_t>(body.size());
      body.copy(static_cast<char*>(r.target->data), body.size());
      return MorvanePluginErrorCode(0);
    });
  }

  void TearDown() override
  {
    // The host finalizes what it was given, as a real one does when it forgets a job.
    for (HostJob* job : created_)
    {
      // Jobs freed or finalized during the test are skipped. The others are destroyed here, while
      // destroyed_ still exists to be incremented.
      if (!job->finalized)
      {
        job->record.finalize(job->record.job);
      }
      delete job;
    }
    AdapterTest::TearDown();
  }
};


TEST_F(MorvaneJobTest, CreationHandsTheHostTheJobAndItsCallbacks)
{
  // The raw pointer stays usable after Create() because the host holds the job until it is
  // finalized.
  ScriptedJob* job = new ScriptedJob(&destroyed_);
  MorvanePluginJob* handle = MorvaneJob::Create(job);
  ASSERT_EQ(1u, created_.size());
  EXPECT_EQ(reinterpret_cast<MorvanePluginJob*>(created_[0]), handle);

  const MorvanePluginCreateJob& r = created_[0]->record;
  EXPECT_EQ("Scripted", created_[0]->type);
  EXPECT_EQ(job, r.job);
  // Before any update the content is an empty object, while the serialized form is null, meaning
  // that there is none.
  EXPECT_EQ("{}", std::string(r.getContent(r.job)));
  EXPECT_EQ(nullptr, r.getSerialized(r.job));
  EXPECT_EQ(0.0f, r.getProgress(r.job));

  // An empty object is a valid update; the next one replaces it rather than merging with it.
  job->UpdateContent(Json::Value(Json::objectValue));
  Json::Value content;
  content["Done"] = 3;
  job->UpdateContent(content);
  job->UpdateSerialized(content);
  job->UpdateProgress(0.5f);
  EXPECT_EQ(R"({"Done":3})", std::string(r.getContent(r.job)));
  EXPECT_EQ(R"({"Done":3})", std::string(r.getSerialized(r.job)));
  EXPECT_EQ(0.5f, r.getProgress(r.job));
  // Goes back to null, not to an empty object.
  job->ClearSerialized();
  EXPECT_EQ(nullptr, r.getSerialized(r.job));

  // Exceptions stop at the callbacks.
  const struct
  {
    // Each thrower is run through step, stop and reset. Step can only report a status, so any
    // exception becomes a failure; stop and reset return the code of a MorvaneException and 1 for
    // other exceptions.
    const char* name;
    std::function<void()> thrower;
    int32_t stepStatus;
    MorvanePluginErrorCode stopCode;
  } cases[] = {
    {"nothing", [] {}, MorvanePluginJobStepStatus_Continue, 0},
    {"our exception", [] { throw Morvane::MorvaneException(Morvane::ErrorCode_Timeout); },
     MorvanePluginJobStepStatus_Failure, Morvane::ErrorCode_Timeout},
    {"a standard exception", [] { throw std::runtime_error("x"); },
     MorvanePluginJobStepStatus_Failure, 1},
    {"out of memory", [] { throw std::bad_alloc(); }, MorvanePluginJobStepStatus_Failure, 1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Capturing c by reference holds only during this iteration, and the lambda is replaced in the
    // next one.
    job->step = [&c] {
      c.thrower();
      return MorvanePluginJobStepStatus_Continue;
    };
    job->stopOrReset = c.thrower;
    EXPECT_EQ(c.stepStatus, r.step(r.job));
    EXPECT_EQ(c.stopCode, r.stop(r.job, MorvanePluginJobStopReason_Paused));
    EXPECT_EQ(c.stopCode, r.reset(r.job));
  }
  EXPECT_EQ(MorvanePluginJobStopReason_Paused, job->lastStopReason);

  // Finalizes through the callback directly, without FreeJob, so the flag has to be set by hand or
  // TearDown would do it again.
  r.finalize(r.job);
  created_[0]->finalized = true;
  EXPECT_EQ(1, destroyed_);
  // A null job must be tolerated.
  r.finalize(nullptr);
}


TEST_F(MorvaneJobTest, InvalidUpdatesAreRefusedAndLeaveTheJobUnchanged)
{
  // Lives on the stack because it is never handed to the host, which would delete it.
  ScriptedJob job(&destroyed_);
  Json::Value array(Json::arrayValue);
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, ThrownCode([&] { job.UpdateContent(array); }));
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat,
            ThrownCode([&] { job.UpdateSerialized(Json::Value("text")); }));
  // Values on both sides of the range 0 to 1, plus NaN, which compares false with every bound and
  // so slips through a check written as "below 0 or above 1".
  for (float progress : {1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN()})
  {
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
              ThrownCode([&] { job.UpdateProgress(progress); }));
  }
  // The refused updates must leave the initial values in place.
  EXPECT_EQ("{}", job.GetContent());
  EXPECT_EQ(0.0f, job.GetProgress());
}


TEST_F(MorvaneJobTest, SubmissionGivesTheIdentifierOrReturnsTheJob)
{
  EXPECT_EQ("job-1", MorvaneJob::Submit(new ScriptedJob(&destroyed_), 4));
  EXPECT_EQ((std::vector<int32_t>{4}), priorities_);
  // Submitted and still alive: the host owns it now and TearDown will finalize it.
  EXPECT_EQ(0, destroyed_);

  // A refused submission gives the handle back; the host then finalizes the job.
  submitResult_ = Morvane::ErrorCode_NotImplemented;
  EXPECT_EQ(Morvane::ErrorCode_PluginEngine,
            ThrownCode([&] { MorvaneJob::Submit(new ScriptedJob(&destroyed_), 0); }));
  // The one FreeJob call is what destroys the second job, taking the counter from 0 to 1.
  EXPECT_EQ(1u, host_.Calls(MorvanePluginService_FreeJob).size());
  EXPECT_EQ(1, destroyed_);
  EXPECT_EQ((std::vector<std::string>{"Plugin cannot submit job"}), Errors());

  // A host that refuses to create the job: the job is destroyed here.
  host_.FailService(MorvanePluginService_CreateJob, 2);
  EXPECT_EQ(Morvane::ErrorCode_PluginEngine,
            ThrownCode([&] { MorvaneJob::Submit(new ScriptedJob(&destroyed_), 0); }));
  // The counter goes from 1 to 2 although the host never received a handle to finalize.
  EXPECT_EQ(2, destroyed_);
  // The creation service is still set to fail, so getting NullPointer and not PluginEngine shows
  // that the argument is checked before the host is asked.
  EXPECT_EQ(Morvane::ErrorCode_NullPointer, ThrownCode([] { MorvaneJob::Submit(nullptr, 0); }));
  EXPECT_EQ(Morvane::ErrorCode_NullPointer, ThrownCode([] { MorvaneJob::Create(nullptr); }));
}


TEST_F(MorvaneJobTest, WaitingLastsUntilTheJobHasFinished)
{
  const struct
  {
    const char* name;
    // Answers to successive polls; an empty queue means that the host does not know the job.
    std::deque<std::string> states;
    Morvane::ErrorCode expectedCode;
    // Compared only for the cases that succeed.
    std::string expectedResult;
  } cases[] = {
    {"pending, paused, retried and running are not finished",
     {R"({"State":"Pending"})", R"({"State":"Paused"})", R"({"State":"Retry"})",
      R"({"State":"Running"})", R"({"State":"Success","Content":{"Count":2}})"},
     Morvane::ErrorCode_Success,
     R"({"Count":2})"},
    {"success without content", {R"({"State":"Success"})"}, Morvane::ErrorCode_Success, "{}"},
    {"failure with its own code",
     {R"({"State":"Failure","ErrorCode":16,"ErrorDescription":"too slow"})"},
     Morvane::ErrorCode_Timeout,
     ""},
    {"failure without a code", {R"({"State":"Failure"})"}, Morvane::ErrorCode_InternalError, ""},
    {"no state", {R"({"Progress":3})"}, Morvane::ErrorCode_InexistentItem, ""},
    {"unknown job", {}, Morvane::ErrorCode_InexistentItem, ""},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Replaces whatever the previous case left, since the final state stays in the queue.
    states_ = c.states;
    Json::Value result;
    if (c.expectedCode == Morvane::ErrorCode_Success)
    {
      MorvaneJob::SubmitAndWait(result, new ScriptedJob(&destroyed_), 0);
      std::string text;
      // Written out as compact text, so the comparison covers the whole result and not just one
      // member.
      WriteFastJson(text, result);
      EXPECT_EQ(c.expectedResult, text);
    }
    else
    {
      EXPECT_EQ(c.expectedCode, ThrownCode([&] {
                  MorvaneJob::SubmitAndWait(result, new ScriptedJob(&destroyed_), 0);
                }));
    }
  }
}


TEST_F(MorvaneJobTest, RestEntryPointReadsItsOptions)
{
  states_ = {R"({"State":"Success","Content":{"A":1}})"};
  // An arbitrary address that is passed through and compared, and is not dereferenced by this
  // test.
  MorvanePluginRestOutput* output = reinterpret_cast<MorvanePluginRestOutput*>(0x10);

  const struct
  {
    const char* body;
    Morvane::ErrorCode expectedCode;
    const char* expectedDetails;
    // Tells which kind of answer to expect. When both options are present "Asynchronous" decides:
    // both false gives a synchronous call. Rows that expect an error ignore this field and the
    // priority.
    bool synchronous;
    int32_t priority;
  } cases[] = {
    {"{}", Morvane::ErrorCode_Success, "", true, 0},
    {R"({"Asynchronous": true})", Morvane::ErrorCode_Success, "", false, 0},
    {R"({"Synchronous": false})", Morvane::ErrorCode_Success, "", false, 0},
    {R"({"Synchronous": false, "Asynchronous": false})", Morvane::ErrorCode_Success, "", true, 0},
    {R"({"Asynchronous": true, "Priority": 5})", Morvane::ErrorCode_Success, "", false, 5},
    {R"({"Priority": "5"})", Morvane::ErrorCode_BadFileFormat,
     "Option \"Priority\" must be an integer", true, 0},
    {R"({"Synchronous": 1})", Morvane::ErrorCode_BadFileFormat,
     "Option \"Synchronous\" must be Boolean", true, 0},
    {R"({"Asynchronous": "yes"})", Morvane::ErrorCode_BadFileFormat,
     "Option \"Asynchronous\" must be Boolean", true, 0},
    {"[]", Morvane::ErrorCode_BadFileFormat, "Expected a JSON object in the body", true, 0},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.body);
    host_.ClearCalls();
    priorities_.clear();
    // Submitted jobs stay alive until TearDown while refused ones die at once, so the change per
    // row is checked instead of a total.
    const int destroyedBefore = destroyed_;
    Json::Value body;
    ASSERT_TRUE(ReadJson(body, std::string(c.body)));

    try
    {
      MorvaneJob::SubmitFromRestApiPost(output, body, new ScriptedJob(&destroyed_));
      // Reached only when nothing was thrown, so a row that expects a refusal fails here.
      ASSERT_EQ(Morvane::ErrorCode_Success, c.expectedCode);
    }
    catch (const Morvane::MorvaneException& e)
    {
      EXPECT_EQ(c.expectedCode, e.GetErrorCode());
      EXPECT_EQ(std::string(c.expectedDetails), e.GetDetails());
      EXPECT_EQ(destroyedBefore + 1, destroyed_);  // the job did not outlive the refusal
      EXPECT_TRUE(priorities_.empty());
      // A refused request has no answer to examine.
      continue;
    }
    EXPECT_EQ(destroyedBefore, destroyed_);  // submitted: the host's now

    EXPECT_EQ((std::vector<int32_t>{c.priority}), priorities_);
    auto answers = host_.Calls(MorvanePluginService_AnswerBuffer);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(output, answers[0].output);
    EXPECT_EQ("application/json", answers[0].Text(0));
    Json::Value answer;
    ASSERT_TRUE(ReadJson(answer, *answers[0].body));
    if (c.synchronous)
    {
      // A synchronous request is answered with the content of the finished job itself.
      EXPECT_EQ(1, answer["A"].asInt());
    }
    else
    {
      // An asynchronous one gets the identifier and the path under which the job can be queried.
      EXPECT_EQ("job-1", answer["ID"].asString());
      EXPECT_EQ("/jobs/job-1", answer["Path"].asString());
    }
  }
}
