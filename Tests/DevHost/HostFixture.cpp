/*
 * Runs one host process for a whole test suite and lets the tests query it over HTTP.
 * SetUpTestSuite writes the data file, then launches the host with the result of MakeConfiguration
 * and waits until it is ready. MakeClient asks that process for its port, so it and GetJson, which
 * builds on it, need the set-up to have run. TearDownTestSuite checks the exit status.
 */
#include "HostFixture.h"

#include <json/reader.h>

namespace Morvane
{
  namespace DevHostTests
  {
    std::unique_ptr<TemporaryDirectory> HostWithTestExtension::data_;
    std::unique_ptr<DevHostProcess> HostWithTestExtension::host_;
    std::string HostWithTestExtension::dataFile_;

    Json::Value ParseJson(const std::string& text)
    {
      Json::CharReaderBuilder builder;
      Json::Value value;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      // ADD_FAILURE does not end the test, so after a parse error the caller still gets a value
      // and goes on with it.
      if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      {
        ADD_FAILURE() << "not JSON: " << errors << "\n" << text;
      }
      return value;
    }

    Json::Value HostWithTestExtension::MakeConfiguration()
    {
      Json::Value configuration;
      configuration["Name"] = "Host under test";
      configuration["DicomAet"] = "TESTAET";
      configuration["DicomPort"] = 4343;
      configuration["MaximumStorageSize"] = 100;
      // Appending to a member that is still null turns it into an array.
      configuration["Plugins"].append(GetTestExtensionPath());
      configuration["Plugins"].append(GetFailingExtensionPath());
      configuration["Lumora"]["Root"] = "/ui/";
      configuration["DevHost"]["ReportedVersion"] = "1.12.9";

      Json::Value dicomWeb;
      dicomWeb["ID"] = "dicom-web";
      dicomWeb["Version"] = "1.18";
      dicomWeb["Description"] = "DICOMweb";
      dicomWeb["RootUri"] = "../dicom-web/app/";
      dicomWeb["Configuration"]["DicomWeb"]["Enable"] = true;
      configuration["DevHost"]["Extensions"].append(dicomWeb);
      return configuration;
    }

    void HostWithTestExtension::SetUpTestSuite()
    {
      data_.reset(new TemporaryDirectory);
      dataFile_ = data_->Write("data.txt", "file content");
      host_.reset(new DevHostProcess(MakeConfiguration()));
      ASSERT_TRUE(host_->WaitUntilReady()) << host_->GetStandardError();
    }

    void HostWithTestExtension::TearDownTestSuite()
    {
      // A clean exit also means the sanitizers found nothing in the host during the suite.
      if (host_)
      {
        const int status = host_->Stop();
        EXPECT_EQ(0, status) << host_->GetStandardError();
      }
      // The process goes before the directory, because its extension reads dataFile_ from there.
      host_.reset();
      data_.reset();
    }

    std::unique_ptr<httplib::Client> HostWithTestExtension::MakeClient()
    {
      std::unique_ptr<httplib::Client> client(new httplib::Client("127.0.0.1", host_->GetPort()));
      client->set_connection_timeout(5);
      client->set_read_timeout(30);
      return client;
    }

    Json::Value HostWithTestExtension::GetJson(const std::string& path, int expectedStatus)
    {
      // The client is a temporary that ends with this statement; the result owns the response and
      // outlives it.
      auto result = MakeClient()->Get(path);
      if (!result)
      {
        ADD_FAILURE() << "no answer for " << path;
        return Json::nullValue;
      }
      // A wrong status is recorded without returning, so an error answer must have a JSON body
      // too.
      EXPECT_EQ(expectedStatus, result->status) << path;
      return ParseJson(result->body);
    }
  }
}
