#pragma once

#include "DevHostProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/value.h>

#include <memory>
#include <string>

namespace Morvane
{
  namespace DevHostTests
  {
    // One host for the whole suite, loaded with the test extension, the failing extension and a
    // pretended "dicom-web"; tests only read from it.
    class HostWithTestExtension : public ::testing::Test
    {
    protected:
      static void SetUpTestSuite();
      static void TearDownTestSuite();

      static Json::Value MakeConfiguration();
      static DevHostProcess& GetHost() { return *host_; }
      static std::unique_ptr<httplib::Client> MakeClient();

      // GET and parse; fails the test when the body is not JSON.
      static Json::Value GetJson(const std::string& path, int expectedStatus = 200);

      static std::string dataFile_;  // a file the extension reads through the host

    private:
      static std::unique_ptr<TemporaryDirectory> data_;
      static std::unique_ptr<DevHostProcess> host_;
    };

    Json::Value ParseJson(const std::string& text);
  }
}
