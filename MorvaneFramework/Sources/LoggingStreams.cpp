// The outputs of the standalone mode: standard error, caller's streams, a log file or a folder.

#include "Logging.h"

#include "LoggingState.h"
#include "MorvaneException.h"

#include <boost/filesystem.hpp>

#include <ctime>
#include <iostream>
#include <stdio.h>
#include <unistd.h>

namespace Morvane
{
  namespace Logging
  {
    using namespace Internals;

    namespace
    {
      // The last target given, re-applied by Reset().
      std::string logTargetFile_;
      // At most one of the two targets is non-empty, since each setter clears the other's after
      // success.
      std::string logTargetFolder_;

      // The streams are borrowed: the caller must keep them alive until another context replaces
      // this one or Finalize() runs. The file member stays null, which is how Flush() knows that
      // there is no log file.
      std::unique_ptr<LoggingStreamsContext> CreateStreamsContext(std::ostream& errorStream,
                                                                  std::ostream& warningStream,
                                                                  std::ostream& infoStream)
      {
        std::unique_ptr<LoggingStreamsContext> context(new LoggingStreamsContext);
        context->errorStream = &errorStream;
        context->warningStream = &warningStream;
        context->infoStream = &infoStream;
        return context;
      }

      // Caller holds loggingStreamsMutex_.
      void UseFileForAllLevels(std::unique_ptr<std::ofstream> file)
      {
        // This assignment closes any previous log file, to which the three pointers may still
        // refer until the next lines redirect them. The mutex keeps other threads from writing in
        // that interval.
        loggingStreamsContext_->file = std::move(file);
        loggingStreamsContext_->errorStream = loggingStreamsContext_->file.get();
        loggingStreamsContext_->warningStream = loggingStreamsContext_->file.get();
        loggingStreamsContext_->infoStream = loggingStreamsContext_->file.get();
      }

      // Fields run from year to second with leading zeros, so names sort by time. The process
      // identifier separates two processes that log to the same folder within one second.
      std::string FormatLogFileSuffix()
      {
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);

        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%04d%02d%02d-%02d%02d%02d.%d", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(getpid()));
        return buffer;
      }

      // On Linux this link leads to the running program: "/opt/bin/server" gives "server", and a
      // last extension is removed. If it cannot be read, a fixed name is used instead of throwing.
      std::string GetExecutableStem()
      {
        boost::system::error_code error;
        const boost::filesystem::path executable =
          boost::filesystem::read_symlink("/proc/self/exe", error);
        return (error ? std::string("program") : executable.stem().string());
      }
    }


    void Initialize()
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      // An existing context is kept, so a second call does not undo streams or a file chosen
      // earlier.
      if (!loggingStreamsContext_)
      {
        loggingStreamsContext_ = CreateStreamsContext(std::cerr, std::cerr, std::cerr);
      }
    }


    // Destroying the context closes the log file, if there is one, but leaves the caller's streams
    // alone. The remembered target survives, so a later Reset() can reopen it.
    void Finalize()
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      loggingStreamsContext_.reset();
    }


    void Reset()
    {
      {
        // The inner block releases the mutex before the setters below take it again; it is not
        // recursive, so holding it would block forever.
        std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
        loggingStreamsContext_ = CreateStreamsContext(std::cerr, std::cerr, std::cerr);
      }

      if (!logTargetFile_.empty())
      {
        // The argument is the remembered string itself. The setter assigns it to itself and clears
        // only the other one, so the path is not lost.
        SetTargetFile(logTargetFile_);
      }
      else if (!logTargetFolder_.empty())
      {
        SetTargetFolder(logTargetFolder_);
      }
    }


    // Replaces the whole context and so closes a log file in use. The remembered target is not
    // cleared: a later Reset() goes back to it.
    void SetErrorWarnInfoLoggingStreams(std::ostream& errorStream, std::ostream& warningStream,
                                        std::ostream& infoStream)
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      loggingStreamsContext_ = CreateStreamsContext(errorStream, warningStream, infoStream);
    }


    void SetTargetFile(const std::string& path)
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      // Without a context the call does nothing, and the path is not remembered either.
      if (!loggingStreamsContext_)
      {
        return;
      }

      // Opened before anything is changed, so a failure leaves the present outputs and the
      // remembered target as they were.
      std::unique_ptr<std::ofstream> file(
        new std::ofstream(path.c_str(), std::ios::out | std::ios::app));
      if (!file->is_open())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }

      UseFileForAllLevels(std::move(file));
      loggingStreamsContext_->targetFile = path;
      logTargetFile_ = path;
      logTargetFolder_.clear();
    }


    void SetTargetFolder(const std::string& folder)
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      if (!loggingStreamsContext_)
      {
        return;
      }

      boost::system::error_code error;
      if (!boost::filesystem::is_directory(folder, error))
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }

      const std::string linkName = GetExecutableStem() + ".log";
      const std::string fileName = linkName + "." + FormatLogFileSuffix();
      const boost::filesystem::path directory(folder);

      // The link only helps finding the latest file; a folder that refuses links still logs.
      const boost::filesystem::path link = directory / linkName;
      // The old link has to go first, as create_symlink does not replace an existing entry.
      boost::filesystem::remove(link, error);
      // The link holds the bare file name, which is resolved relative to the link's own folder, so
      // it still works after the folder is moved.
      boost::filesystem::create_symlink(fileName, link, error);

      // The name is only unique to the second: appending keeps what an earlier target of the
      // same second (a Reset, say) already wrote.
      const boost::filesystem::path target = directory / fileName;
      std::unique_ptr<std::ofstream> file(
        new std::ofstream(target.string().c_str(), std::ios::out | std::ios::app));
      if (!file->is_open())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }

      UseFileForAllLevels(std::move(file));
      loggingStreamsContext_->targetFolder = folder;
      logTargetFolder_ = folder;
      logTargetFile_.clear();
    }


    void Flush()
    {
      std::lock_guard<std::mutex> lock(loggingStreamsMutex_);
      // Only a file opened here is flushed; the caller's streams and standard error are left
      // alone.
      if (loggingStreamsContext_ && loggingStreamsContext_->file)
      {
        loggingStreamsContext_->file->flush();
      }
    }
  }
}
