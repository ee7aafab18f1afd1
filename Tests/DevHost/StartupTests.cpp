/*
 * Starts the host as a separate process and judges it from outside, by exit status, messages and
 * listening sockets. The tests expect 0 for a normal end, 1 for a bad command line, 2 for a bad
 * configuration, 3 for an extension that cannot be loaded and 4 for a port in use. Runs that end
 * by themselves go through RunDevHost, which hands back the status and the output; those that need
 * a live process or its error stream use DevHostProcess.
 */
#include "DevHostProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace Morvane::DevHostTests;

namespace
{
  struct StartupFailure
  {
    const char* what;
    const char* configuration;  // "@missing" for no file at all
    int exitStatus;
    const char* message;
  };

  std::string PluginsList(const std::string& path)
  {
    // The path goes into the JSON text without escaping, so it must not contain quotes or
    // backslashes.
    return "{ \"HttpPort\": " + std::to_string(FindFreePort()) + ", \"Plugins\": [ \"" + path +
           "\" ] }";
  }
}

TEST(DevHostStartup, RefusesWhatItCannotRun)
{
  const std::string notAnExtension = PluginsList(GetNotAnExtensionPath());
  const std::string missingLibrary = PluginsList("/nonexistent/libnothing.so");
  // Two rows keep only c_str() pointers into the strings above, which therefore have to outlive
  // the table.
  const StartupFailure cases[] = {
    {"missing configuration", "@missing", 2, "Cannot read the configuration file"},
    {"not JSON", "{ \"HttpPort\": 80", 2, "is not valid JSON"},
    {"key of the wrong type", "{ \"HttpPort\": \"8042\" }", 2, "\"HttpPort\""},
    {"port out of range", "{ \"HttpPort\": 70000 }", 2, "\"HttpPort\""},
    {"plugins not a list", "{ \"Plugins\": \"lib.so\" }", 2, "\"Plugins\""},
    {"pretended extension without an ID", "{ \"DevHost\": { \"Extensions\": [ {} ] } }", 2,
     "\"ID\""},
    {"missing library", missingLibrary.c_str(), 3, "does not exist: /nonexistent/libnothing.so"},
    {"library without every entry point", notAnExtension.c_str(), 3,
     "does not export MorvanePluginFinalize"},
  };

  for (const StartupFailure& c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    // The directory is new for each case, so nothing can have created absent.json in it.
    const std::string path = std::string(c.configuration) == "@missing"
                               ? directory.GetPath() + "/absent.json"
                               : directory.Write("configuration.json", c.configuration);

    std::string output;
    EXPECT_EQ(c.exitStatus, RunDevHost(output, {path}));
    EXPECT_NE(std::string::npos, output.find(c.message)) << output;
  }
}

TEST(DevHostStartup, ExplainsItsCommandLine)
{
  std::string output;
  EXPECT_EQ(0, RunDevHost(output, {"--help"}));
  EXPECT_NE(std::string::npos, output.find("Usage: lumora-devhost"));

  // No arguments at all is an error, unlike a request for help, although both concern the usage.
  EXPECT_EQ(1, RunDevHost(output, {}));
  EXPECT_NE(std::string::npos, output.find("Missing the configuration file"));

  EXPECT_EQ(1, RunDevHost(output, {"--frobnicate", "x.json"}));
  EXPECT_NE(std::string::npos, output.find("Unknown option: --frobnicate"));
}

TEST(DevHostStartup, ReportsAPortInUse)
{
  // The test occupies a port itself: the address leaves the port at 0, so the kernel picks a free
  // one, and getsockname tells which.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(fd, 1));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

  Json::Value configuration;
  // The socket address holds the port in network byte order, whereas the configuration needs the
  // plain number.
  configuration["HttpPort"] = ntohs(address.sin_port);
  DevHostProcess host(configuration);
  EXPECT_EQ(4, host.WaitForExit(30));
  EXPECT_NE(std::string::npos, host.GetStandardError().find("already in use"))
    << host.GetStandardError();
  // Closed only after the host has exited; any earlier and the port would be free again.
  close(fd);
}

namespace
{
  // Local addresses of the sockets listening on a port, from the kernel's table, as
  // "AABBCCDD" hexadecimal words (127.0.0.1 is "0100007F").
  std::vector<std::string> ListeningAddresses(uint16_t port)
  {
    std::vector<std::string> result;
    // This table covers IPv4 sockets only.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    char portText[8];
    // The table writes ports as four uppercase hexadecimal digits: 8042 is "1F6A".
    std::snprintf(portText, sizeof(portText), "%04X", port);
    while (std::getline(table, line))
    {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is a listening socket; connections open on the same port have other states and
      // are left out. A local field such as "0100007F:1F6A" is split at the colon into address and
      // port.
      if (state == "0A" && local.substr(local.find(':') + 1) == portText)
      {
        result.push_back(local.substr(0, local.find(':')));
      }
    }
    return result;
  }
}

TEST(DevHostStartup, ListensOnLoopbackOnlyByDefault)
{
  DevHostProcess host{Json::Value(Json::objectValue)};
  ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
  // Comparing the whole list also rules out a second listener: one on all interfaces would appear
  // as "00000000".
  EXPECT_EQ((std::vector<std::string>{"0100007F"}), ListeningAddresses(host.GetPort()));
  EXPECT_EQ(0, host.Stop()) << "a clean stop on SIGTERM";
}

TEST(DevHostStartup, StopsByItselfAfterTheGivenTime)
{
  TemporaryDirectory directory;
  const std::string path = directory.Write(
    "configuration.json", "{ \"HttpPort\": " + std::to_string(FindFreePort()) + " }");
  std::string output;
  EXPECT_EQ(0, RunDevHost(output, {"--exit-after-seconds=1", path}));
  EXPECT_NE(std::string::npos, output.find("Stopping after 1 seconds")) << output;
}

TEST(DevHostStartup, AFileThatIsNotALibraryIsReportedWithTheSystemsReason)
{
  TemporaryDirectory directory;
  // The file exists, so the check for a missing library passes and the system's loader is what
  // refuses it.
  const std::string library = directory.Write("libtext.so", "plain text, not a shared object");
  const std::string configuration = directory.Write("configuration.json", PluginsList(library));

  std::string output;
  EXPECT_EQ(3, RunDevHost(output, {configuration}));

  // The loader's line carries the system's explanation, which names the file itself.
  EXPECT_NE(std::string::npos, output.find("dlopen(" + library + ") failed: Error " + library))
    << output;
  // The final error must name the file too, not just the loader's line before it.
  EXPECT_NE(std::string::npos,
            output.find("cannot load the extensions: Error while using a shared library (plugin): "
                        "Cannot load the library " +
                        library))
    << output;
}
