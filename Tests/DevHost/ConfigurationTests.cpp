/*
 * Exercises ParseConfiguration on in-memory JSON, passing a folder path as its last argument and
 * reading the result back from a Configuration. The cases cover defaults for absent keys, relative
 * paths joined to that folder, the merging of sections that listed extensions bring, and refusal
 * of ill-typed or out-of-range values. A refusal must be a MorvaneException with the
 * bad-file-format code and must leave the target object as it was.
 */
#include "Configuration/Configuration.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Turns literal text into a JSON value. A syntax error is recorded as a non-fatal failure with
  // the reader's message, so the calling test still goes on with whatever value was produced.
  Json::Value Parse(const std::string& text)
  {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
  }
}

TEST(DevHostConfiguration, DefaultsWhenKeysAreAbsent)
{
  Configuration configuration;
  ParseConfiguration(configuration, Json::Value(Json::objectValue), "/etc/devhost");
  EXPECT_EQ("127.0.0.1", configuration.httpBindAddress);
  EXPECT_EQ(8042, configuration.httpPort);
  EXPECT_EQ("mainline", configuration.reportedVersion);
  EXPECT_EQ("/etc/devhost/MorvaneStorage", configuration.storageDirectory);
  EXPECT_TRUE(configuration.plugins.empty());
  EXPECT_TRUE(configuration.dicomModalities.isObject());
  EXPECT_EQ(5u, configuration.stableAge);
}

TEST(DevHostConfiguration, ResolvesPathsFromTheFileFolder)
{
  Configuration configuration;
  ParseConfiguration(configuration, Parse(R"({
    "StorageDirectory": "data/../store",
    "Plugins": [ "lib/liblumora.so", "/abs/libother.so" ] })"),
                     "/srv/demo");
  // The relative path is joined to the folder and then normalised: "/srv/demo" with
  // "data/../store" gives "/srv/demo/store". The absolute plugin path below must come through
  // unchanged.
  EXPECT_EQ("/srv/demo/store", configuration.storageDirectory);
  EXPECT_EQ((std::vector<std::string>{"/srv/demo/lib/liblumora.so", "/abs/libother.so"}),
            configuration.plugins);
}

TEST(DevHostConfiguration, PretendedSectionsNeverOverrideTheAdministrator)
{
  Configuration configuration;
  ParseConfiguration(configuration, Parse(R"({
    "DicomWeb": { "Enable": false, "Root": "/dicom-web/" },
    "DevHost": { "Extensions": [
      { "ID": "dicom-web", "Configuration": { "DicomWeb": { "Enable": true, "Servers": {} } } },
      { "ID": "ohif", "Version": "3.9", "Configuration": { "OHIF": { "DataSource": "dicom-web" } } } ] } })"),
                     "/");

  const Json::Value& document = configuration.document;
  EXPECT_FALSE(document["DicomWeb"]["Enable"].asBool()) << "the administrator's member wins";
  EXPECT_TRUE(document["DicomWeb"]["Servers"].isObject()) << "missing members are added";
  EXPECT_EQ("dicom-web", document["OHIF"]["DataSource"].asString()) << "missing sections are added";
  ASSERT_EQ(2u, configuration.extensions.size());
  EXPECT_EQ("3.9", configuration.extensions[1].version);
}

TEST(DevHostConfiguration, RefusesKeysOfTheWrongType)
{
  // Each text is valid JSON, so the refusal has to come from ParseConfiguration and not from the
  // reader. Numeric rows sit just outside the accepted range, such as 65536 for a port that must
  // fit 16 bits. The last row is an array where the root must be an object.
  const char* const cases[] = {
    R"({ "HttpPort": "8042" })",
    R"({ "HttpPort": -1 })",
    R"({ "HttpPort": 65536 })",
    R"({ "HttpThreadsCount": 0 })",
    R"({ "HttpKeepAliveTimeout": 0 })",
    R"({ "HttpKeepAliveTimeout": 3601 })",
    R"({ "StableAge": 0 })",
    R"({ "StableAge": 86401 })",
    R"({ "Name": 3 })",
    R"({ "Plugins": [ "a.so", 3 ] })",
    R"({ "OverwriteInstances": "yes" })",
    R"({ "DicomModalities": [] })",
    R"({ "DevHost": [] })",
    R"({ "DevHost": { "ReportedVersion": "" } })",
    R"({ "DevHost": { "Extensions": [ { "Version": "1" } ] } })",
    R"({ "DevHost": { "Users": [ { "Name": "no token" } ] } })",
    R"([ 1, 2 ])",
  };
  for (const char* text : cases)
  {
    Configuration configuration;
    // A marker set before the call, which shows in the handler whether a failed parse wrote to the
    // object.
    configuration.name = "untouched";
    try
    {
      ParseConfiguration(configuration, Parse(text), "/");
      ADD_FAILURE() << "accepted: " << text;
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadFileFormat, e.GetErrorCode()) << text;
      EXPECT_EQ("untouched", configuration.name) << "nothing half-read is kept";
    }
  }
}
