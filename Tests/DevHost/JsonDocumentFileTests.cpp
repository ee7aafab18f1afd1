/*
 * Saves a JSON document, loads it back, then overwrites the file with unusable texts and checks
 * how each is refused. UseIfOk is the callback that judges the content of a parsed document, and
 * its reason must show up in the error.
 */
#include "AccessControl/JsonDocumentFile.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Accepts objects that have an "Ok" member, else says why not.
  bool UseIfOk(std::string& reason, const Json::Value& document)
  {
    // isMember may be asked only of an object or null, so the type is tested first.
    if (!document.isObject() || !document.isMember("Ok"))
    {
      reason = "it says nothing Ok";
      return false;
    }
    return true;
  }
}

TEST(JsonDocumentFile, AMissingFileIsNoDocumentAndAnUnusableOneIsRefusedNamingIt)
{
  const boost::filesystem::path folder =
    boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
  // Neither folder level exists yet, so the first load finds no file and the save has to create
  // both.
  const std::string path = (folder / "nested" / "document.json").string();

  Json::Value document;
  document["Ok"] = "yes, ü";
  EXPECT_FALSE(LoadJsonDocument(path, "The document", UseIfOk)) << "no file yet";
  SaveJsonDocument(path, document);  // makes the folders
  EXPECT_FALSE(boost::filesystem::exists(path + ".new"));
  Json::Value loaded;
  // The callback is the way to the parsed document, so this one copies it before judging it.
  EXPECT_TRUE(LoadJsonDocument(path, "The document",
                               [&loaded](std::string& reason, const Json::Value& stored) {
                                 loaded = stored;
                                 return UseIfOk(reason, stored);
                               }));
  EXPECT_EQ(document, loaded);

  // The first text stops after its colon and the last is empty, so neither parses; the second is
  // valid JSON but an array, which UseIfOk turns down.
  const struct
  {
    const char* text;
    const char* reason;
  } unusable[] = {
    {"{\"Ok\": ", "Syntax error"},
    {"[\"Ok\"]", "it says nothing Ok"},
    {"", "Syntax error"},
  };
  for (const auto& one : unusable)
  {
    SystemToolbox::WriteFile(one.text, path);
    try
    {
      LoadJsonDocument(path, "The document", UseIfOk);
      ADD_FAILURE() << one.text << ": used";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadFileFormat, e.GetErrorCode()) << one.text;
      const std::string details = e.GetDetails();
      // Position 0 means that the details begin with this text.
      EXPECT_EQ(0u, details.find("The document " + path + " cannot be used: ")) << details;
      EXPECT_NE(std::string::npos, details.find(one.reason)) << details;
    }
  }
  boost::filesystem::remove_all(folder);
}
