/*
 * Turns the program's arguments into a CommandLine, or into an error text for the first argument
 * it cannot accept. Arguments are read in order into a local result, which is copied to the
 * caller's target only once everything has been accepted, so a failed parse leaves the target as
 * it was.
 */
#include "Main/CommandLine.h"

#include <cstdlib>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      bool ParseSeconds(unsigned int& target, const std::string& text)
      {
        // Nine digits at most, so the largest value, 999999999, fits a 32-bit unsigned int.
        // Testing for digits also refuses the signs and leading spaces that strtoul would accept.
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos)
        {
          return false;
        }
        target = static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10));
        // Zero is refused like malformed text.
        return target > 0;
      }
    }

    const char* GetUsage()
    {
      return "Usage: lumora-devhost [OPTIONS] CONFIG.json\n"
             "\n"
             "A small stand-in for the Morvane server, for developing, demonstrating and testing\n"
             "extensions: it loads the libraries listed in \"Plugins\" through the C plugin "
             "interface\n"
             "and serves their routes and the host's REST API over HTTP.\n"
             "\n"
             "CONFIG.json is JSON with comments; DevHost/README.md documents every key. By default "
             "the\n"
             "host listens on http://127.0.0.1:8042/.\n"
             "\n"
             "Options:\n"
             "  --help                     show this text and exit\n"
             "  --exit-after-seconds=N     stop by itself after N seconds\n"
             "  --exit-with-parent         stop when the process that started it ends\n"
             "\n"
             "Exit status: 0 after a clean stop, 1 for a bad command line, 2 for a configuration "
             "that\n"
             "cannot be read, 3 for a library that cannot be loaded, 4 when the HTTP port is "
             "unavailable.\n";
    }

    bool ParseCommandLine(CommandLine& target, std::string& error, int argc,
                          const char* const* argv)
    {
      CommandLine result;
      for (int i = 1; i < argc; i++)
      {
        const std::string argument(argv[i]);
        const std::string exitAfter = "--exit-after-seconds=";
        if (argument == "--help" || argument == "-h")
        {
          result.help = true;
        }
        else if (argument.compare(0, exitAfter.size(), exitAfter) == 0)
        {
          if (!ParseSeconds(result.exitAfterSeconds, argument.substr(exitAfter.size())))
          {
            error = "--exit-after-seconds needs a positive number of seconds";
            return false;
          }
        }
        else if (argument == "--exit-with-parent")
        {
          result.exitWithParent = true;
        }
        else if (!argument.empty() && argument[0] == '-')
        {
          error = "Unknown option: " + argument;
          return false;
        }
        else if (result.configurationPath.empty())
        {
          result.configurationPath = argument;
        }
        else
        {
          error = "Only one configuration file can be given";
          return false;
        }
      }

      // Help needs no configuration file, but the other arguments are still checked: "--help
      // --foo" fails.
      if (!result.help && result.configurationPath.empty())
      {
        error = "Missing the configuration file";
        return false;
      }
      target = result;
      return true;
    }
  }
}
