#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    struct CommandLine
    {
      bool help = false;
      std::string configurationPath;
      unsigned int exitAfterSeconds = 0;  // 0: run until a signal
      bool exitWithParent = false;        // stop when the process that started us goes away
    };

    // False with a message in `error` for an unknown option or a missing configuration path.
    bool ParseCommandLine(CommandLine& target, std::string& error, int argc,
                          const char* const* argv);

    const char* GetUsage();
  }
}
