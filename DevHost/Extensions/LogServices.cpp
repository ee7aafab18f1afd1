/*
 * Turns the log calls of extensions into single lines on standard error. The three plain services
 * pass their text through LogPlain, while LogMessage takes a record with its own level, name and
 * source position; both paths meet in WriteLine. There the line is put together, secrets in the
 * message are redacted, and a mutex shared by all callers guards the output.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/LoadedExtension.h"

#include "LogRedaction.h"
#include "MorvaneException.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>

// Lines of extensions go to standard error, one whole line at a time:
//   W 14:03:07.215 lumora Plugin.cpp:120] Root URI to the Lumora application: /ui/
// TRACE lines are not shown: the dev host is no place to debug an extension's inner loops.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::mutex outputMutex_;

      // Indexed by the numeric level, so the order must follow the values of the log level
      // constants.
      const char kLevelLetters[] = {'E', 'W', 'I', 'T'};

      std::string FormatTime()
      {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        // The remainder keeps the part below one second: 1700000007215 milliseconds give 215,
        // printed as .215.
        const long milliseconds = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
          1000);
        std::tm local;
        // Fills the local struct; plain localtime shares a static one between threads.
        localtime_r(&seconds, &local);
        char text[32];
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                      local.tm_sec, milliseconds);
        return text;
      }

      // Turns "src/Plugin.cpp" into "Plugin.cpp"; a path without a slash is kept whole.
      std::string BaseName(const char* path)
      {
        std::string name(path);
        const size_t slash = name.find_last_of('/');
        return slash == std::string::npos ? name : name.substr(slash + 1);
      }

      // The level must be a valid index into kLevelLetters, which LogMessage checks beforehand.
      // With an empty origin the bracket follows the name directly, as in "lumora] text".
      void WriteLine(uint32_t level, const std::string& extension, const std::string& origin,
                     const char* message)
      {
        std::ostringstream line;
        line << kLevelLetters[level] << ' ' << FormatTime() << ' ' << extension;
        if (!origin.empty())
        {
          line << ' ' << origin;
        }
        // An extension may log an address with its credentials: they never reach the log.
        std::string redacted(message);
        Logging::RedactSecrets(redacted);
        line << "] " << redacted << '\n';

        const std::string text = line.str();
        // Taken only once the text is complete, so threads wait for each other's write and not for
        // the formatting or redaction.
        std::lock_guard<std::mutex> lock(outputMutex_);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      }

      // Here params is the message text itself, not a pointer to a record.
      void LogPlain(LoadedExtension& caller, const void* params, uint32_t level)
      {
        WriteLine(level, caller.GetName(), "", static_cast<const char*>(params));
      }
    }

    namespace Services
    {
      void LogInfo(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        LogPlain(caller, params, MorvanePluginLogLevel_Info);
      }

      void LogWarning(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        LogPlain(caller, params, MorvanePluginLogLevel_Warning);
      }

      void LogError(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        LogPlain(caller, params, MorvanePluginLogLevel_Error);
      }

      void LogMessage(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        const MorvanePluginLogMessage& record =
          *static_cast<const MorvanePluginLogMessage*>(params);
        HostMemory::CheckNotNull(record.message);
        // The level is unsigned, so this one bound is enough to keep the letter lookup in range.
        if (record.level > MorvanePluginLogLevel_Trace)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        // A dropped TRACE line is still a success for the extension, but its message and level
        // have been checked like the others.
        if (record.level == MorvanePluginLogLevel_Trace)
        {
          return;
        }

        // A null or empty name in the record falls back to the name the library gave when it was
        // loaded.
        const std::string extension =
          (record.plugin != nullptr && record.plugin[0] != '\0') ? record.plugin : caller.GetName();
        const std::string origin = (record.file != nullptr && record.file[0] != '\0')
                                     ? BaseName(record.file) + ":" + std::to_string(record.line)
                                     : "";
        WriteLine(record.level, extension, origin, record.message);
      }
    }
  }
}
