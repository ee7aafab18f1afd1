#pragma once

#include "MorvaneCPlugin.h"

#include <iosfwd>
#include <memory>
#include <sstream>
#include <stdint.h>
#include <string>

namespace Morvane
{
  namespace Logging
  {
    enum LogLevel : uint32_t
    {
      LogLevel_Error = 0,
      LogLevel_Warning = 1,
      LogLevel_Info = 2,
      LogLevel_Trace = 3
    };

    // Single bits; masks combine them.
    enum LogCategory : uint32_t
    {
      LogCategory_Generic = (1 << 0),
      LogCategory_Plugins = (1 << 1),
      LogCategory_Http = (1 << 2),
      LogCategory_Sqlite = (1 << 3),
      LogCategory_Dicom = (1 << 4),
      LogCategory_Jobs = (1 << 5),
      LogCategory_Lua = (1 << 6)
    };

    // "ERROR", "WARNING", "INFO", "TRACE"; another value throws ErrorCode_ParameterOutOfRange.
    const char* EnumerationToString(LogLevel level);

    // Exact, case-sensitive inverse of EnumerationToString; another text throws
    // ErrorCode_InternalError.
    LogLevel StringToLogLevel(const char* level);

    size_t GetCategoriesCount();

    // Name of the category 2^index; an index out of range throws ErrorCode_ParameterOutOfRange.
    const char* GetCategoryName(size_t index);

    // Throws ErrorCode_ParameterOutOfRange for a value that is not a single known category.
    const char* GetCategoryName(LogCategory category);

    // Exact, case-sensitive match of a category name; false leaves `target` untouched.
    bool LookupCategory(LogCategory& target, const std::string& name);

    // Enters plugin mode for good: from now on every kept message goes to the host's log
    // services through `context`, which must outlive the library. Enables INFO for every
    // category. Throws ErrorCode_NullPointer for a null context, ErrorCode_ParameterOutOfRange
    // when the host's version text cannot be read.
    void InitializePluginContext(MorvanePluginContext* context);

    // The same, with the name that the host's advanced log service receives with each message.
    void InitializePluginContext(MorvanePluginContext* context, const std::string& pluginName);

    // Standalone mode. Until Initialize is called (or after Finalize), messages are lost and a
    // fixed error line is written to the standard error stream instead.
    void Initialize();

    void Finalize();

    // Back to the standard error stream, then re-opens the last target file or folder.
    void Reset();

    // The three streams must outlive the logging facility or the next Reset/Finalize.
    void SetErrorWarnInfoLoggingStreams(std::ostream& errorStream, std::ostream& warningStream,
                                        std::ostream& infoStream);

    // Appends every level to this file. Throws ErrorCode_CannotWriteFile.
    void SetTargetFile(const std::string& path);

    // Writes every level to a new time-stamped file of this folder, with a symbolic link
    // "<executable>.log" pointing to it. Throws ErrorCode_CannotWriteFile.
    void SetTargetFolder(const std::string& folder);

    void Flush();

    // The masks are plain integers: configure them at start-up, before messages fly.
    void EnableInfoLevel(bool enabled);

    bool IsInfoLevelEnabled();

    void EnableTraceLevel(bool enabled);

    bool IsTraceLevelEnabled();

    // INFO or TRACE only; another level throws ErrorCode_ParameterOutOfRange.
    void SetCategoryEnabled(LogLevel level, LogCategory category, bool enabled);

    bool IsCategoryEnabled(LogLevel level, LogCategory category);

    // Whether the standalone prefix shows the thread name column.
    void EnableThreadNames(bool enabled);

    // At most 16 characters, else ErrorCode_InternalError.
    void SetCurrentThreadName(const std::string& name);

    bool HasCurrentThreadName();

    // One message being built; use it through the LOG macros below, as a temporary that lives
    // until the end of the statement. A kept message collects its parts in its own buffer and
    // is handed over whole when the logger is destroyed, under the standalone lock for that
    // moment only: a part may itself log or throw a logging exception without deadlocking.
    // A discarded message costs only the tests of the constructor.
    class InternalLogger
    {
    private:
      LogLevel level_;
      std::unique_ptr<std::stringstream> messageStream_;  // null when discarded
      std::ostream* stream_;
      LogCategory category_;
      const char* file_;
      uint32_t line_;
      bool pluginMode_;
      bool hasPrefix_;
      std::string prefix_;

      void WriteStandalone(const std::string& message);

    public:
      // `module` may be null; `file` must stay valid for the life of the logger.
      InternalLogger(LogLevel level, LogCategory category, const char* module, const char* file,
                     int line);

      InternalLogger(const InternalLogger&) = delete;
      InternalLogger& operator=(const InternalLogger&) = delete;

      ~InternalLogger();

      template <typename T>
      std::ostream& operator<<(const T& value)
      {
        return (*stream_) << value;
      }
    };
  }
}

#define MORVANE_LOG_LEVEL_ERROR ::Morvane::Logging::LogLevel_Error
#define MORVANE_LOG_LEVEL_WARNING ::Morvane::Logging::LogLevel_Warning
#define MORVANE_LOG_LEVEL_INFO ::Morvane::Logging::LogLevel_Info
#define MORVANE_LOG_LEVEL_TRACE ::Morvane::Logging::LogLevel_Trace

#define MORVANE_LOG_CATEGORY_GENERIC ::Morvane::Logging::LogCategory_Generic
#define MORVANE_LOG_CATEGORY_PLUGINS ::Morvane::Logging::LogCategory_Plugins
#define MORVANE_LOG_CATEGORY_HTTP ::Morvane::Logging::LogCategory_Http
#define MORVANE_LOG_CATEGORY_SQLITE ::Morvane::Logging::LogCategory_Sqlite
#define MORVANE_LOG_CATEGORY_DICOM ::Morvane::Logging::LogCategory_Dicom
#define MORVANE_LOG_CATEGORY_JOBS ::Morvane::Logging::LogCategory_Jobs
#define MORVANE_LOG_CATEGORY_LUA ::Morvane::Logging::LogCategory_Lua

// LOG(ERROR) << "text";  LOG(WARNING), LOG(INFO), LOG(TRACE) in the generic category;
// CLOG(INFO, HTTP) << "text"; for another category; VLOG(n) is TRACE, whatever n.
#define CLOG(level, category)                                                                    \
  ::Morvane::Logging::InternalLogger(MORVANE_LOG_LEVEL_##level, MORVANE_LOG_CATEGORY_##category, \
                                     nullptr, __FILE__, __LINE__)

#define LOG(level) CLOG(level, GENERIC)

#define VLOG(unused) LOG(TRACE)
