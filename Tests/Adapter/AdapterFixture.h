// A fake host stored as the adapter's global context for the length of one test, which fails
// when a host allocation leaked or was released twice.

#pragma once

#include <FakeHost.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>

#include <gtest/gtest.h>

class AdapterTest : public ::testing::Test
{
protected:
  FakeHostTesting::FakeHost host_;

  explicit AdapterTest(const std::string& version = "mainline") : host_(version) {}

  void SetUp() override { MorvanePlugins::SetGlobalContext(host_.GetContext()); }

  void TearDown() override
  {
    host_.ExpectNoLeaks();
    MorvanePlugins::ResetGlobalContext();
  }

  std::vector<std::string> Errors() const { return host_.LogLines(MorvanePluginService_LogError); }
};

// The code of the MorvaneException thrown by the call; a failure when nothing or something else
// is thrown.
template <typename Function>
Morvane::ErrorCode ThrownCode(Function function)
{
  try
  {
    function();
  }
  catch (const Morvane::MorvaneException& e)
  {
    return e.GetErrorCode();
  }
  ADD_FAILURE() << "no MorvaneException was thrown";
  return Morvane::ErrorCode_Success;
}
