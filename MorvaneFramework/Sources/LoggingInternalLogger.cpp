// Building one message: kept or discarded at construction, handed over at destruction.

#include "Logging.h"

#include "LogRedaction.h"
#include "LoggingState.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <stdio.h>
#include <string.h>

namespace Morvane
{
  namespace Logging
  {
    using namespace Internals;

    namespace
    {
      // Takes the place of a BuildPrefix result when that method throws. It has the same shape,
      // with question marks for what could not be obtained.
      const char kFallbackPrefix[] = "E???? ??:??:??.?????? ] ";

      const char kNotInitializedLine[] =
        "ERROR: Trying to log a message after the finalization of the logging engine "
        "(or did you forgot to initialize it?)";

      char GetLevelLetter(LogLevel level)
      {
        switch (level)
        {
          case LogLevel_Error:
            return 'E';
          case LogLevel_Warning:
            return 'W';
          case LogLevel_Info:
            return 'I';
          case LogLevel_Trace:
            return 'T';
          default:
            return '?';
        }
      }

      // Returns a pointer into path just after its last slash or backslash, so nothing is
      // allocated and the result lives as long as path does. "src/core/Job.cpp" gives "Job.cpp"; a
      // path without separator comes back whole. A null path is not accepted: the constructor has
      // already turned it into "".
      const char* GetFileNamePart(const char* path)
      {
        const char* name = path;
        for (const char* c = path; *c != '\0'; c++)
        {
          if (*c == '/' || *c == '\\')
          {
            name = c + 1;
          }
        }
        return name;
      }

      // May throw (clock, an unknown category): the caller falls back to a fixed prefix.
      std::string BuildPrefix(LogLevel level, LogCategory category, const char* module,
                              const char* file, uint32_t line)
      {
        // The clock is read once, so that the seconds and the microseconds below belong to the
        // same instant.
        const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
        const time_t seconds = std::chrono::system_clock::to_time_t(now);
        const long long microseconds =
          std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
          1000000;

        // localtime_r fills this local structure rather than a shared one: several threads can
        // build prefixes together, as no lock is held here.
        struct tm local;
        if (localtime_r(&seconds, &local) == nullptr)
        {
          throw std::runtime_error("local time");
        }

        char date[64];
        // tm_mon counts from 0, hence the + 1. A warning on 7 March at 14:05:09 and 42
        // microseconds gives "W0307 14:05:09.000042 ".
        snprintf(date, sizeof(date), "%c%02d%02d %02d:%02d:%02d.%06d ", GetLevelLetter(level),
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(microseconds));

        std::string prefix(date);

        if (enableThreadNames_)
        {
          char thread[64];
          // Short names are padded on the left to 16 characters to keep lines aligned; the buffer
          // size bounds longer ones.
          snprintf(thread, sizeof(thread), "%16s ", GetCurrentThreadName().c_str());
          prefix += thread;
        }

        if (module != nullptr)
        {
          prefix += module;
          prefix += ":/";
        }

        prefix += GetFileNamePart(file);
        prefix += ":";
        prefix += std::to_string(line);
        prefix += "] ";

        if ((level == LogLevel_Info || level == LogLevel_Trace) && category != LogCategory_Generic)
        {
          prefix += "(";
          prefix += GetCategoryName(category);
          prefix += ") ";
        }

        return prefix;
      }

      bool IsKeptInPluginMode(LogLevel level, LogCategory category)
      {
        // The host has no trace service.
        return (level != LogLevel_Trace && IsCategoryEnabled(level, category));
      }

      void SendToHost(MorvanePluginContext* context, LogLevel level, LogCategory category,
                      const char* file, uint32_t line, const std::string& message)
      {
        // The detailed record needs both a host that supports it and a plugin name. Its pointers
        // are borrowed from the arguments and pluginName_, and message lives only until the
        // destructor's try block ends.
        if (hasMorvaneAdvancedLogging_ && !pluginName_.empty())
        {
          MorvanePluginLogMessage record;
          record.message = message.c_str();
          record.plugin = pluginName_.c_str();
          record.file = file;
          record.line = line;
          record.category = category;
          record.level = level;
          context->InvokeService(context, MorvanePluginService_LogMessage, &record);
        }
        else
        {
          // The plain services receive the text alone: file, line and category are not passed on.
          // Trace never gets here, as the constructor drops it in plugin mode.
          int32_t service;
          switch (level)
          {
            case LogLevel_Error:
              service = MorvanePluginService_LogError;
              break;
            case LogLevel_Warning:
              service = MorvanePluginService_LogWarning;
              break;
            default:
              service = MorvanePluginService_LogInfo;
              break;
          }
          context->InvokeService(context, service, message.c_str());
        }
      }
    }


    // Starts out discarding: stream_ is the null stream and messageStream_ is empty, which an
    // early return leaves as they are. The mode is settled here once, and the destructor follows
    // it even if pluginContext_ changes in between. In plugin mode no prefix is built.
    InternalLogger::InternalLogger(LogLevel level, LogCategory category, const char* module,
                                   const char* file, int line) :
      level_(level),
      stream_(&GetNullStream()),
      category_(category),
      file_(file != nullptr ? file : ""),
      line_(static_cast<uint32_t>(line)),
      pluginMode_(pluginContext_ != nullptr),
      hasPrefix_(false)
    {
      if (pluginMode_)
      {
        if (!IsKeptInPluginMode(level_, category_))
        {
          return;
        }
      }
      else
      {
        if (!IsCategoryEnabled(level_, category_))
        {
          return;
        }

        try
        {
          prefix_ = BuildPrefix(level_, category_, module, file_, line_);
          // Set last, so that an exception in BuildPrefix leaves it false and WriteStandalone uses
          // the fixed prefix.
          hasPrefix_ = true;
        }
        catch (...)
        {
          // The message still goes out, behind the fixed prefix on the ERROR stream.
        }
      }

      messageStream_.reset(new std::stringstream);
      stream_ = messageStream_.get();
    }


    void InternalLogger::WriteStandalone(const std::string& message)
    {
      // One message at a time, so that lines never mix.
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);

      // Tested under the lock, because Finalize() destroys the context under the same mutex.
      if (!loggingStreamsContext_)
      {
        std::cerr << kNotInitializedLine << std::endl;
        return;
      }

      std::ostream* output;
      // A message without prefix goes to the error stream whatever its level, which agrees with
      // the letter E of the fixed prefix.
      if (!hasPrefix_ || level_ == LogLevel_Error)
      {
        output = loggingStreamsContext_->errorStream;
      }
      else if (level_ == LogLevel_Warning)
      {
        output = loggingStreamsContext_->warningStream;
      }
      else
      {
        output = loggingStreamsContext_->infoStream;
      }

      *output << (hasPrefix_ ? prefix_.c_str() : kFallbackPrefix) << message << "\n";
      // Flushed for each message, while still locked, so that a line does not wait in a buffer if
      // the process stops abruptly.
      output->flush();
    }


    InternalLogger::~InternalLogger()
    {
      // No buffer means that the constructor discarded the message.
      if (!messageStream_)
      {
        return;
      }

      try
      {
        // Credentials in a logged address never reach a log, whatever the level.
        std::string message = messageStream_->str();
        RedactSecrets(message);

        if (pluginMode_)
        {
          // Read once into a local, so that the pointer tested is the pointer used. If the context
          // has gone since construction, the message is dropped rather than written to the
          // standalone outputs.
          MorvanePluginContext* context = pluginContext_;
          if (context != nullptr)
          {
            SendToHost(context, level_, category_, file_, line_, message);
          }
        }
        else
        {
          WriteStandalone(message);
        }
      }
      catch (...)
      {
        // A message is never worth an exception leaving a destructor.
      }
    }
  }
}
