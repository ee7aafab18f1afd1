/*
 * Checks what the plugin's routes answer for the entry page, the compiled-in files, the assets and
 * the customizable files: bytes, content type and caching headers. A test that needs other
 * settings first calls Restart with a configuration section, then InitializeOrFail, and only then
 * sends requests with Get or Invoke; SetDigest goes between the first two where the entity tag
 * must be known. The expected bodies are read from the same embedded resources that the routes
 * serve. The fake host records the calls made to it, which shows how often, and over which bytes,
 * a digest was computed.
 */
#include "PluginTestSupport.h"

#include <EmbeddedResources.h>
#include <HttpCaching.h>

#include <filesystem>
#include <list>

using namespace LumoraTesting;
namespace Resources = Morvane::EmbeddedResources;

namespace
{
  const char* const kLightAttribute = "data-bs-theme=\"light\"";

  // Moves on by one character after each match, so overlapping matches count: "aa" is found twice
  // in "aaa". Counting, rather than just finding, proves that the theme attribute is there exactly
  // once.
  size_t CountOccurrences(const std::string& text, const std::string& pattern)
  {
    size_t count = 0;
    for (size_t position = text.find(pattern); position != std::string::npos;
         position = text.find(pattern, position + 1))
    {
      count++;
    }
    return count;
  }

  // Compares the extension with its dot and in the same case, so a key ending in ".js" gives
  // "application/javascript". An extension that is not listed is reported as a failure without
  // stopping the test; a new kind of asset needs a row here.
  std::string ExpectedAssetMimeType(const std::string& key)
  {
    const std::pair<const char*, const char*> types[] = {
      {".js", "application/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "application/x-font-woff"},
      {".ttf", "application/octet-stream"},
    };
    const std::string extension = std::filesystem::path(key).extension().string();
    for (const auto& type : types)
    {
      if (extension == type.first)
      {
        return type.second;
      }
    }
    ADD_FAILURE() << "asset of an unexpected kind: " << key;
    return "";
  }
}

TEST_F(PluginTest, TheLightEntryPageIsTheCompiledInFile)
{
  InitializeOrFail();

  const std::string page = ReadEmbeddedFile(Resources::INDEX_PAGE);
  EXPECT_EQ(1u, CountOccurrences(page, kLightAttribute));

  // The last address names no file: paths under the application that match nothing else get the
  // entry page too, with the same headers.
  for (const char* url : {"/ui/app/index.html", "/ui/app/", "/ui/app", "/ui/app/anything/else"})
  {
    const RouteAnswer answer = Get(url);
    EXPECT_EQ(0, answer.result) << url;
    EXPECT_EQ(page, answer.body) << url;
    EXPECT_EQ("text/html", answer.mimeType) << url;
    // Has to stop the test on another count, because both headers are read by index below. The
    // value of the tag is left open here.
    ASSERT_EQ(2u, answer.headers.size()) << url;
    EXPECT_EQ("ETag", answer.headers[0].first) << url;
    EXPECT_EQ((std::make_pair(std::string("Cache-Control"), std::string("no-cache"))),
              answer.headers[1])
      << url;
  }
}

TEST_F(PluginTest, TheDarkEntryPageDiffersOnlyInTheThemeAttribute)
{
  Restart(WithSection(R"({"Theme": "dark"})"));
  InitializeOrFail();

  std::string expected = ReadEmbeddedFile(Resources::INDEX_PAGE);
  // Relies on the attribute being in the page: if find() gave npos, replace() would throw instead
  // of comparing. The rest of the expected page stays byte for byte the light one.
  expected.replace(expected.find(kLightAttribute), std::string(kLightAttribute).size(),
                   "data-bs-theme=\"dark\"");

  const RouteAnswer answer = Get("/ui/app/index.html");
  EXPECT_EQ(expected, answer.body);
  EXPECT_EQ(0u, CountOccurrences(answer.body, kLightAttribute));

  // The other pages carry no theme and stay as compiled in.
  EXPECT_EQ(ReadEmbeddedFile(Resources::TOKEN_LANDING_PAGE),
            Get("/ui/app/token-landing.html").body);
}

TEST_F(PluginTest, TheEntryPageIsDigestedOnceAsAnsweredForEachInitialization)
{
  // Each round has its own digest, so a tag kept from the round before would show: after "dark"
  // with "d1", the light page must carry "d2".
  const std::pair<const char*, const char*> initializations[] = {{"dark", "d1"}, {"light", "d2"}};
  for (const auto& initialization : initializations)
  {
    SCOPED_TRACE(initialization.first);
    Restart(WithSection(std::string("{\"Theme\": \"") + initialization.first + "\"}"));
    Host().SetDigest(initialization.second);
    InitializeOrFail();

    RouteAnswer answer;
    for (const char* url : {"/ui/app/index.html", "/ui/app/", "/ui/app/anything/else"})
    {
      answer = Get(url);
      EXPECT_EQ(
        (FakeHostTesting::HeaderList{{"ETag", std::string("\"") + initialization.second + "\""},
                                     {"Cache-Control", "no-cache"}}),
        answer.headers)
        << url;
    }
    EXPECT_NE(std::string::npos,
              answer.body.find(std::string("data-bs-theme=\"") + initialization.first + "\""));

    // One digest, of the page as answered with this initialization's theme.
    const auto digests = Host().Calls(MorvanePluginService_ComputeSha1);
    // Three requests were made since the restart, yet there is one digest, so the tag is computed
    // once and reused. The count also shows that a restart begins a new record of calls.
    ASSERT_EQ(1u, digests.size());
    EXPECT_EQ(std::optional<std::string>(answer.body), digests[0].body);
  }
}

TEST_F(PluginTest, CompiledInFilesHaveFixedContentTypes)
{
  Restart(WithSection(R"({"Root": "/my-ui/"})"));
  InitializeOrFail();

  // The addresses start with the configured root instead of /ui/, so this also proves that the
  // routes follow the setting.
  const std::tuple<const char*, int, const char*> cases[] = {
    {"/my-ui/app/token-landing.html", Resources::TOKEN_LANDING_PAGE, "text/html"},
    {"/my-ui/app/retrieve-and-view.html", Resources::RETRIEVE_AND_VIEW_PAGE, "text/html"},
    {"/my-ui/app/favicon.ico", Resources::FAVICON, "image/x-icon"},
  };

  for (const auto& c : cases)
  {
    const RouteAnswer answer = Get(std::get<0>(c));
    EXPECT_EQ(ReadEmbeddedFile(std::get<1>(c)), answer.body) << std::get<0>(c);
    EXPECT_EQ(std::get<2>(c), answer.mimeType) << std::get<0>(c);
    EXPECT_EQ(1, answer.answerCount);
  }
}

TEST_F(PluginTest, EveryAssetIsServedWithTheTypeOfItsExtension)
{
  InitializeOrFail();

  std::list<std::string> keys;
  Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);
  // Without any assets the loop would check nothing and the test would pass.
  ASSERT_FALSE(keys.empty());

  for (const std::string& key : keys)
  {
    std::string expected;
    Resources::GetDirectoryResource(expected, Resources::WEB_APPLICATION_ASSETS, key.c_str());

    // The keys begin with a slash, so none is added between the directory and the key.
    const RouteAnswer answer = Get("/ui/app/assets" + key);
    EXPECT_EQ(0, answer.result) << key;
    // Compared inside EXPECT_TRUE so that a mismatch prints the key and not the whole, possibly
    // binary, contents.
    EXPECT_TRUE(answer.body == expected) << key;
    EXPECT_EQ(ExpectedAssetMimeType(key), answer.mimeType) << key;

    // The build names every asset after its content, so each may be kept for good; its entity
    // tag is that hash, never a digest computed at each request.
    std::string hash;
    // Stops at a name without a hash, as the expected entity tag is built from it.
    ASSERT_TRUE(Lumora::ExtractContentHash(hash, key)) << key;
    EXPECT_EQ(
      (FakeHostTesting::HeaderList{{"ETag", "\"" + hash + "\""},
                                   {"Cache-Control", "public, max-age=31536000, immutable"}}),
      answer.headers)
      << key;
  }
  EXPECT_TRUE(Host().Calls(MorvanePluginService_ComputeSha1).empty());
}

TEST_F(PluginTest, UnknownAssetsAreInexistentItems)
{
  InitializeOrFail();

  // A missing name, the directory itself, a subdirectory, a doubled slash and a climb out of the
  // directory. None of them may fall through to the entry page, as other unknown paths under the
  // application do.
  for (const char* url :
       {"/ui/app/assets/missing.js", "/ui/app/assets/", "/ui/app/assets/sub/main.js",
        "/ui/app/assets//index.js", "/ui/app/assets/../index.html"})
  {
    const RouteAnswer answer = Get(url);
    EXPECT_EQ(Morvane::ErrorCode_InexistentItem, answer.result) << url;
    EXPECT_EQ(0, answer.answerCount) << url;
  }
}

TEST_F(PluginTest, OnlyGetIsAccepted)
{
  TemporaryDirectory directory;
  const std::string logo = directory.WriteFile("logo.png", "png");
  Restart(WithSection("{\"CustomLogoPath\": \"" + logo + "\"}"));
  InitializeOrFail();

  std::list<std::string> keys;
  Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);

  // The plain literals are wrapped because the elements of a braced list in a range-based for must
  // have one type, and the address built from an asset's key is already a std::string.
  for (const std::string& url :
       {std::string("/ui/app/customizable/custom.css"),
        std::string("/ui/app/customizable/custom-logo"), "/ui/app/assets" + keys.front(),
        std::string("/ui/app/index.html"), std::string("/ui/app/token-landing.html"),
        std::string("/ui/app/retrieve-and-view.html"), std::string("/ui/app/favicon.ico"),
        std::string("/ui/app/other"), std::string("/ui/app"), std::string("/ui/api/configuration"),
        std::string("/ui/api/pre-login-configuration"), std::string("/")})
  {
    for (MorvanePluginHttpMethod method :
         {MorvanePluginHttpMethod_Post, MorvanePluginHttpMethod_Put,
          MorvanePluginHttpMethod_Delete})
    {
      const RouteAnswer answer = Invoke(method, url);
      // A refused method is not an error of the callback: it returns 0 and names "GET" as the
      // allowed method, with no body and no caching headers.
      EXPECT_EQ(0, answer.result) << url;
      EXPECT_EQ(std::optional<std::string>("GET"), answer.allowedMethods) << url;
      EXPECT_EQ(0, answer.answerCount) << url;
      EXPECT_TRUE(answer.headers.empty()) << url;
    }
  }
}

TEST_F(PluginTest, TheStyleSheetIsTheThemeFileWithAnEntityTag)
{
  // The casts give both pairs the same type, which the braced list requires.
  for (const std::pair<const char*, int>& theme :
       {std::make_pair("light", int(Resources::DEFAULT_CSS_LIGHT)),
        std::make_pair("dark", int(Resources::DEFAULT_CSS_DARK))})
  {
    Restart(WithSection(std::string("{\"Theme\": \"") + theme.first + "\"}"));
    Host().SetDigest("0123abcd");
    InitializeOrFail();

    const RouteAnswer answer = Get("/ui/app/customizable/custom.css");
    EXPECT_EQ(ReadEmbeddedFile(theme.second), answer.body) << theme.first;
    EXPECT_EQ("text/css", answer.mimeType);
    EXPECT_EQ(
      (FakeHostTesting::HeaderList{{"ETag", "\"0123abcd\""}, {"Cache-Control", "no-cache"}}),
      answer.headers);

    // The digest is of the very bytes answered.
    const auto digests = Host().Calls(MorvanePluginService_ComputeSha1);
    ASSERT_EQ(1u, digests.size());
    EXPECT_EQ(std::optional<std::string>(answer.body), digests[0].body);
  }
}

TEST_F(PluginTest, TheCustomStyleSheetIsAppendedAndReadAtEveryRequest)
{
  TemporaryDirectory directory;
  const std::string css = directory.WriteFile("custom.css", ":root { --nav-side-bg-color: red; }");
  Restart(WithSection("{\"CustomCssPath\": \"" + css + "\"}"));
  InitializeOrFail();

  const RouteAnswer first = Get("/ui/app/customizable/custom.css");
  // The expected text is the theme, then a marker comment on its own line, then the file's text as
  // written. The custom rules come last, so they win over equal rules of the theme.
  EXPECT_EQ(ReadEmbeddedFile(Resources::DEFAULT_CSS_LIGHT) + "\n/* Appending the custom CSS */\n" +
              ":root { --nav-side-bg-color: red; }",
            first.body);

  directory.WriteFile("custom.css", ":root { --nav-side-bg-color: blue; }");
  // No restart lies between the two requests, so the new colour can only come from reading the
  // file again.
  const RouteAnswer second = Get("/ui/app/customizable/custom.css");
  EXPECT_NE(std::string::npos, second.body.find("blue"));

  ASSERT_EQ(2u, first.headers.size());
  ASSERT_EQ(2u, second.headers.size());
  EXPECT_EQ("ETag", second.headers[0].first);
  // No digest is fixed in this test, since a fixed one would give both answers the same tag. A
  // changed file must change the tag, or browsers would go on using their old copy.
  EXPECT_NE(first.headers[0].second, second.headers[0].second);

  // Removing the file makes the request fail; it does not fall back to the theme alone.
  std::filesystem::remove(css);
  const RouteAnswer third = Get("/ui/app/customizable/custom.css");
  EXPECT_EQ(Morvane::ErrorCode_NotARegularFile, third.result);
  EXPECT_EQ(0, third.answerCount);
}

TEST_F(PluginTest, CustomFilesAreServedFromDiskWithTheirType)
{
  TemporaryDirectory directory;
  const std::string logo = directory.WriteFile("logo.svg", "<svg>1</svg>");
  const std::string icon = directory.WriteFile("icon.ico", "ico-bytes");
  Restart(
    WithSection("{\"CustomLogoPath\": \"" + logo + "\", \"CustomFavIconPath\": \"" + icon + "\"}"));
  Host().SetDigest("d1");
  InitializeOrFail();

  // The logo's address has no extension, so its type has to come from the configured file, here
  // logo.svg.
  const std::pair<const char*, const char*> cases[] = {
    {"/ui/app/customizable/custom-logo", "image/svg+xml"},
    {"/ui/app/favicon.ico", "image/x-icon"},
  };
  for (const auto& c : cases)
  {
    const RouteAnswer answer = Get(c.first);
    EXPECT_EQ(0, answer.result) << c.first;
    EXPECT_EQ(c.second, answer.mimeType) << c.first;
    EXPECT_EQ((FakeHostTesting::HeaderList{{"ETag", "\"d1\""}, {"Cache-Control", "no-cache"}}),
              answer.headers);
  }
  EXPECT_EQ("<svg>1</svg>", Get("/ui/app/customizable/custom-logo").body);

  // Rewritten in place without a restart: the next answer must hold the new contents.
  directory.WriteFile("logo.svg", "<svg>2</svg>");
  EXPECT_EQ("<svg>2</svg>", Get("/ui/app/customizable/custom-logo").body);
}

TEST_F(PluginTest, ARemovedCustomFaviconFailsInsteadOfFallingBack)
{
  TemporaryDirectory directory;
  const std::string icon = directory.WriteFile("icon.ico", "ico");
  Restart(WithSection("{\"CustomFavIconPath\": \"" + icon + "\"}"));
  InitializeOrFail();

  // Removed only after the initialization, so the file was there at startup and the failure
  // belongs to the request.
  std::filesystem::remove(icon);
  const RouteAnswer answer = Get("/ui/app/favicon.ico");
  EXPECT_EQ(Morvane::ErrorCode_NotARegularFile, answer.result);
  // The details repeat the configured path, which tells an administrator which file is gone.
  EXPECT_EQ(std::optional<std::string>("The path does not point to a regular file: " + icon),
            answer.errorDetails);
  EXPECT_EQ(0, answer.answerCount);

  // A directory in its place fails the same way.
  std::filesystem::create_directory(icon);
  EXPECT_EQ(Morvane::ErrorCode_NotARegularFile, Get("/ui/app/favicon.ico").result);
}
