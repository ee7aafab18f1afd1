#pragma once

// Process-wide state of the logging facility, shared by its source files only. Nothing outside
// Logging*.cpp includes this header.

#include "Logging.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace Morvane
{
  namespace Logging
  {
    namespace Internals
    {
      // The standalone outputs. The three stream pointers point either at caller-owned streams
      // or at `file`.
      struct LoggingStreamsContext
      {
        std::string targetFile;
        std::string targetFolder;
        std::ostream* errorStream;
        std::ostream* warningStream;
        std::ostream* infoStream;
        std::unique_ptr<std::ofstream> file;
      };

      // Written at start-up; atomics so that concurrent messages never read a torn value.
      extern std::atomic<uint32_t> infoCategoriesMask_;
      extern std::atomic<uint32_t> traceCategoriesMask_;
      extern std::atomic<MorvanePluginContext*> pluginContext_;
      extern std::atomic<bool> hasMorvaneAdvancedLogging_;
      extern std::string pluginName_;

      // Guards loggingStreamsContext_ and the writing of one standalone message. Never throw a
      // logging MorvaneException while holding it: the exception's own log line would wait for it.
      extern std::mutex loggingStreamsMutex_;
      extern std::unique_ptr<LoggingStreamsContext> loggingStreamsContext_;

      extern std::atomic<bool> enableThreadNames_;

      // Recursive: a name gets registered while a message prefix is being built.
      extern std::recursive_mutex threadNamesMutex_;
      extern std::map<std::thread::id, std::string> threadNames_;

      // An output stream without buffer: whatever is streamed into it is neither formatted nor
      // kept. One per thread, because even a failed insertion writes the stream's state flags.
      std::ostream& GetNullStream();

      // The registered name of the calling thread; a thread without one first gets the textual
      // form of its identifier registered.
      std::string GetCurrentThreadName();
    }
  }
}
