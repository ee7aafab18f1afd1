#include "PluginTestSupport.h"

#include <EmbeddedResources.h>
#include <HttpCaching.h>

using namespace LumoraTesting;

TEST(HttpCaching, IfNoneMatchIsReadAsAListOfEntityTags)
{
  const std::string tag = "\"c0ffee\"";
  const std::pair<const char*, bool> cases[] = {
    {"\"c0ffee\"", true},
    {"\"other\"", false},
    {"*", true},
    {"  *\t", true},
    {"W/\"c0ffee\"", true},  // weak comparison, as for a GET
    {"\"a\", \"c0ffee\"", true},
    {"\"a\",W/\"c0ffee\" ,\"b\"", true},
    {", ,\"c0ffee\",", true},  // empty list elements are allowed
    {"\"a\", \"b\"", false},
    {"\"c0ffee", false},         // unterminated
    {"c0ffee", false},           // unquoted
    {"\"c0ffee\" junk", false},  // not a list
    {"\"c0\"\"ffee\"", false},   // two tags without a comma
    {"w/\"c0ffee\"", false},     // the weak prefix is case-sensitive
    {"*, \"c0ffee\"", false},    // "*" stands alone
    {"\"c0ffee\", bad", false},  // a malformed list never matches
    {"\"C0FFEE\"", false},       // tags compare byte for byte
    {"", false},
    {"\"\"", false},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.second, Lumora::IfNoneMatchNamesTag(c.first, tag)) << c.first;
  }

  // A comma inside the quotes belongs to the tag.
  EXPECT_TRUE(Lumora::IfNoneMatchNamesTag("\"x\", \"a,b\"", "\"a,b\""));
  EXPECT_FALSE(Lumora::IfNoneMatchNamesTag("\"a,b\"", "\"a\""));
}

TEST(HttpCaching, OnlyTheBuildsHashedNamesAreImmutable)
{
  const std::pair<const char*, const char*> cases[] = {
    {"/main-BS7Czi8B.js", "BS7Czi8B"},
    {"/retrieve-B7-M1LU3.js", "B7-M1LU3"},  // the hash itself holds a "-"
    {"/fa-v4compatibility-BX8XWJtE.woff2", "BX8XWJtE"},
    {"/keycloak-C3luN_qQ.js", "C3luN_qQ"},
    {"landing-bxQAbnXe.css", "bxQAbnXe"},
    {"/main.js", nullptr},
    {"/favicon.ico", nullptr},
    {"/main-BS7Czi8.js", nullptr},       // seven characters
    {"/-BS7Czi8B.js", nullptr},          // no name before the hash
    {"/main_BS7Czi8B.js", nullptr},      // no "-" before the hash
    {"/main-BS7Czi8B", nullptr},         // no extension
    {"/main-BS7Czi8B.", nullptr},        // empty extension
    {"/main-BS7C.i8B.js", nullptr},      // a dot inside the hash
    {"/sub/main-BS7Czi8B.js", nullptr},  // not in the flat directory
    {"", nullptr},
  };
  for (const auto& c : cases)
  {
    std::string hash = "left over";
    EXPECT_EQ(c.second != nullptr, Lumora::ExtractContentHash(hash, c.first)) << c.first;
    EXPECT_EQ(c.second != nullptr ? c.second : "", hash) << c.first;
  }
}

TEST_F(PluginTest, TheConditionalHeaderIsFoundWhateverItsCaseAndCount)
{
  Host().SetDigest("d1");
  InitializeOrFail();

  const std::pair<FakeHostTesting::HeaderList, bool> cases[] = {
    {{{"if-none-match", "\"d1\""}}, true},
    {{{"IF-NONE-MATCH", "\"d1\""}}, true},
    {{{"If-None-Match", "\"x\""}, {"If-None-Match", "\"d1\""}}, true},  // fields combine
    {{{"If-None-Match", "\"x\""}}, false},
    {{{"If-Match", "\"d1\""}}, false},
    {{}, false},
  };
  for (const auto& c : cases)
  {
    const RouteAnswer answer = Get("/ui/app/index.html", c.first);
    EXPECT_EQ(0, answer.result);
    EXPECT_EQ((FakeHostTesting::HeaderList{{"ETag", "\"d1\""}, {"Cache-Control", "no-cache"}}),
              answer.headers);
    if (c.second)
    {
      EXPECT_EQ(std::optional<uint16_t>(304), answer.status);
      EXPECT_EQ(0, answer.answerCount);
    }
    else
    {
      EXPECT_FALSE(answer.status.has_value());
      EXPECT_EQ(1, answer.answerCount);
      EXPECT_EQ(ReadEmbeddedFile(Morvane::EmbeddedResources::INDEX_PAGE), answer.body);
    }
  }
}
