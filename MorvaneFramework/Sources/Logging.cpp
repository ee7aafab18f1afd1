#include "Logging.h"

#include "LoggingState.h"
#include "MorvaneException.h"
#include "Toolbox.h"

#include <cstring>
#include <sstream>

namespace Morvane
{
  namespace Logging
  {
    namespace Internals
    {
      std::atomic<uint32_t> infoCategoriesMask_(0);
      std::atomic<uint32_t> traceCategoriesMask_(0);
      std::atomic<MorvanePluginContext*> pluginContext_(nullptr);
      std::atomic<bool> hasMorvaneAdvancedLogging_(false);
      std::string pluginName_;

      std::mutex loggingStreamsMutex_;
      std::unique_ptr<LoggingStreamsContext> loggingStreamsContext_;

      std::atomic<bool> enableThreadNames_(true);
      std::recursive_mutex threadNamesMutex_;
      std::map<std::thread::id, std::string> threadNames_;


      namespace
      {
        class NullStream : public std::ostream
        {
        public:
          NullStream() : std::ostream(nullptr) {}
        };
      }


      std::ostream& GetNullStream()
      {
        thread_local NullStream nullStream;
        return nullStream;
      }


      std::string GetCurrentThreadName()
      {
        std::lock_guard<std::recursive_mutex> lock(threadNamesMutex_);

        const std::thread::id id = std::this_thread::get_id();
        std::map<std::thread::id, std::string>::const_iterator found = threadNames_.find(id);
        if (found != threadNames_.end())
        {
          return found->second;
        }

        std::ostringstream text;
        text << id;
        threadNames_[id] = text.str();
        return text.str();
      }
    }


    using namespace Internals;


    namespace
    {
      const uint32_t kAllCategories = 0xffffffffu;

      const char* const kLevelNames[] = {"ERROR", "WARNING", "INFO", "TRACE"};

      struct CategoryRecord
      {
        LogCategory category;
        const char* name;
      };

      // Ordered by bit: the index of a record is the power of two of its category.
      const CategoryRecord kCategories[] = {
        {LogCategory_Generic, "generic"}, {LogCategory_Plugins, "plugins"},
        {LogCategory_Http, "http"},       {LogCategory_Sqlite, "sqlite"},
        {LogCategory_Dicom, "dicom"},     {LogCategory_Jobs, "jobs"},
        {LogCategory_Lua, "lua"},
      };

      const size_t kCategoriesCount = sizeof(kCategories) / sizeof(kCategories[0]);
      const size_t kMaximumThreadNameLength = 16;
    }


    const char* EnumerationToString(LogLevel level)
    {
      if (static_cast<uint32_t>(level) < sizeof(kLevelNames) / sizeof(kLevelNames[0]))
      {
        return kLevelNames[level];
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }


    LogLevel StringToLogLevel(const char* level)
    {
      if (level != nullptr)
      {
        for (uint32_t i = 0; i < sizeof(kLevelNames) / sizeof(kLevelNames[0]); i++)
        {
          if (strcmp(level, kLevelNames[i]) == 0)
          {
            return static_cast<LogLevel>(i);
          }
        }
      }
      throw MorvaneException(ErrorCode_InternalError);
    }


    size_t GetCategoriesCount()
    {
      return kCategoriesCount;
    }


    const char* GetCategoryName(size_t index)
    {
      if (index < kCategoriesCount)
      {
        return kCategories[index].name;
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }


    const char* GetCategoryName(LogCategory category)
    {
      for (const CategoryRecord& record : kCategories)
      {
        if (record.category == category)
        {
          return record.name;
        }
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }


    bool LookupCategory(LogCategory& target, const std::string& name)
    {
      for (const CategoryRecord& record : kCategories)
      {
        if (name == record.name)
        {
          target = record.category;
          return true;
        }
      }
      return false;
    }


    void InitializePluginContext(MorvanePluginContext* context)
    {
      if (context == nullptr)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }

      {
        std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
        loggingStreamsContext_.reset();
        pluginContext_ = context;
      }

      // Service 45 (message with its origin) exists from host version 1.12.4 on.
      hasMorvaneAdvancedLogging_ = Toolbox::IsVersionAbove(context->morvaneVersion, 1, 12, 4);

      infoCategoriesMask_ = kAllCategories;
    }


    void InitializePluginContext(MorvanePluginContext* context, const std::string& pluginName)
    {
      InitializePluginContext(context);
      pluginName_ = pluginName;
    }


    void EnableInfoLevel(bool enabled)
    {
      if (enabled)
      {
        infoCategoriesMask_ = kAllCategories;
      }
      else
      {
        infoCategoriesMask_ = 0;
        traceCategoriesMask_ = 0;
      }
    }


    bool IsInfoLevelEnabled()
    {
      return infoCategoriesMask_ != 0;
    }


    void EnableTraceLevel(bool enabled)
    {
      if (enabled)
      {
        infoCategoriesMask_ = kAllCategories;
        traceCategoriesMask_ = kAllCategories;
      }
      else
      {
        traceCategoriesMask_ = 0;
      }
    }


    bool IsTraceLevelEnabled()
    {
      return traceCategoriesMask_ != 0;
    }


    void SetCategoryEnabled(LogLevel level, LogCategory category, bool enabled)
    {
      // TRACE implies INFO: enabling a category for TRACE enables it for INFO too, but disabling
      // TRACE leaves INFO alone.
      if (level == LogLevel_Info)
      {
        if (enabled)
        {
          infoCategoriesMask_ |= category;
        }
        else
        {
          infoCategoriesMask_ &= ~static_cast<uint32_t>(category);
        }
      }
      else if (level == LogLevel_Trace)
      {
        if (enabled)
        {
          infoCategoriesMask_ |= category;
          traceCategoriesMask_ |= category;
        }
        else
        {
          traceCategoriesMask_ &= ~static_cast<uint32_t>(category);
        }
      }
      else
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               "Can only modify the parameters of the INFO and TRACE levels");
      }
    }


    bool IsCategoryEnabled(LogLevel level, LogCategory category)
    {
      switch (level)
      {
        case LogLevel_Error:
        case LogLevel_Warning:
          return true;

        case LogLevel_Info:
          return (infoCategoriesMask_ & category) != 0;

        case LogLevel_Trace:
          return (traceCategoriesMask_ & category) != 0;

        default:
          return false;
      }
    }


    void EnableThreadNames(bool enabled)
    {
      enableThreadNames_ = enabled;
    }


    void SetCurrentThreadName(const std::string& name)
    {
      // Checked before taking the lock: the exception logs, and logging reads the names.
      if (name.size() > kMaximumThreadNameLength)
      {
        throw MorvaneException(ErrorCode_InternalError,
                               "Thread name can not exceed 16 characters: " + name);
      }

      std::lock_guard<std::recursive_mutex> lock(threadNamesMutex_);
      threadNames_[std::this_thread::get_id()] = name;
    }


    bool HasCurrentThreadName()
    {
      std::lock_guard<std::recursive_mutex> lock(threadNamesMutex_);
      return threadNames_.find(std::this_thread::get_id()) != threadNames_.end();
    }
  }
}
