// The built library as the host sees it: the four entry points and no other symbol.

#include "PluginTestSupport.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

using namespace LumoraTesting;

namespace
{
  std::set<std::string> DefinedDynamicSymbols(const std::string& library)
  {
    std::set<std::string> symbols;
    FILE* output = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (output == nullptr)
    {
      ADD_FAILURE() << "cannot run nm";
      return symbols;
    }

    char line[4096];
    while (fgets(line, sizeof(line), output) != nullptr)
    {
      // "address type name"
      std::string text(line);
      const size_t last = text.find_last_of(' ');
      if (last != std::string::npos)
      {
        std::string name = text.substr(last + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        {
          name.pop_back();
        }
        symbols.insert(name);
      }
    }
    EXPECT_EQ(0, pclose(output));
    return symbols;
  }

  void* OpenLibrary()
  {
    void* handle = dlopen(LUMORA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, handle) << dlerror();
    return handle;
  }
}

TEST(LibraryExports, OnlyTheFourEntryPointsAreVisible)
{
  EXPECT_EQ((std::set<std::string>{"MorvanePluginFinalize", "MorvanePluginGetName",
                                   "MorvanePluginGetVersion", "MorvanePluginInitialize"}),
            DefinedDynamicSymbols(LUMORA_LIBRARY_PATH));
}

// The library is loaded as the host loads it (it keeps its own copy of the adapter and the
// state), disabled by its configuration: it still starts and still names itself.
TEST_F(PluginTest, TheLoadedLibraryStartsDisabledAndNamesItself)
{
  // Never unloaded: the sanitizers then report its frames by name.
  void* library = OpenLibrary();
  ASSERT_NE(nullptr, library);

  auto initialize =
    reinterpret_cast<MorvanePluginInitializeFunction>(dlsym(library, "MorvanePluginInitialize"));
  auto finalize =
    reinterpret_cast<MorvanePluginFinalizeFunction>(dlsym(library, "MorvanePluginFinalize"));
  auto getName =
    reinterpret_cast<MorvanePluginGetNameFunction>(dlsym(library, "MorvanePluginGetName"));
  auto getVersion =
    reinterpret_cast<MorvanePluginGetVersionFunction>(dlsym(library, "MorvanePluginGetVersion"));
  ASSERT_TRUE(initialize && finalize && getName && getVersion);

  EXPECT_STREQ("lumora", getName());
  EXPECT_STREQ("mainline", getVersion());

  Restart(WithSection(R"({"Enable": false})"));
  EXPECT_EQ(0, initialize(Host().GetContext()));
  EXPECT_EQ(std::vector<std::string>{"Lumora plugin is disabled"}, Warnings());
  EXPECT_TRUE(Host().Routes().empty());
  EXPECT_STREQ("lumora", getName());
  finalize();
}
