#pragma once

#include "MimeType.h"  // AutodetectMimeType and IsContentCompressible belong to this namespace too

#include <atomic>
#include <map>
#include <set>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

// The platform's file system, processes, clocks and signals behind the framework's error codes.
// Paths are byte strings handed to the operating system unchanged (relative to the current
// directory; no "~" or variable expansion). Nothing here keeps state, except ServerBarrier,
// which owns the process's termination signals while it waits. Any thread may call the rest.
namespace Morvane
{
  enum ServerBarrierEvent
  {
    ServerBarrierEvent_Stop = 0,
    ServerBarrierEvent_Reload = 1  // the hang-up signal ended the wait
  };

  enum FileMode
  {
    FileMode_ReadBinary = 0,
    FileMode_WriteBinary = 1
  };

  namespace SystemToolbox
  {
    // Replaces `content` with the whole file. A path that is not a regular file (missing, a
    // directory, ...) throws ErrorCode_NotARegularFile with the details
    // "The path does not point to a regular file: " + path. Any later failure throws a plain
    // ErrorCode_InexistentFile without details: a file that cannot be opened (with `log`, the
    // line "File not found: " + path is written first), and a file that yields fewer bytes than
    // its size announced, so that a truncated file is never taken for the whole one. `log`
    // false keeps the log silent. `content` is untouched when the file could not be opened.
    void ReadFile(std::string& content, const std::string& path, bool log);

    void ReadFile(std::string& content, const std::string& path);

    // Bytes [start, end) of the file. end below start, or (with throwIfOverflow) a file shorter
    // than end, throws ErrorCode_ParameterOutOfRange; without throwIfOverflow, end is clamped to
    // the size. A missing or irregular file or an open failure throw as in ReadFile, but here the
    // details of ErrorCode_InexistentFile reach the caller.
    void ReadFileRange(std::string& content, const std::string& path, uint64_t start, uint64_t end,
                       bool throwIfOverflow);

    // At most headerSize bytes from the start of the file; true when headerSize bytes were there.
    bool ReadHeader(std::string& header, const std::string& path, size_t headerSize);

    // Creates or truncates the file. Any failure throws ErrorCode_CannotWriteFile; with fsync,
    // returns only once the data is on disk (failure: details "Cannot force flush to disk").
    void WriteFile(const void* content, size_t size, const std::string& path, bool fsync = false);

    void WriteFile(const std::string& content, const std::string& path, bool fsync = false);

    // Nothing when the path does not exist; ErrorCode_NotARegularFile when it is not a regular
    // file.
    void RemoveFile(const std::string& path);

    // Any failure throws ErrorCode_InexistentFile.
    uint64_t GetFileSize(const std::string& path);

    // Creates the directory and its missing parents (failure: ErrorCode_CannotCreateDirectory);
    // nothing if it exists; ErrorCode_DirectoryIsRegularFile if something else is there.
    void MakeDirectory(const std::string& path);

    // Follows symbolic links; false for anything else than a regular file, and when the status
    // cannot be read (permission denied included). Never throws.
    bool IsRegularFile(const std::string& path);

    // True for anything that exists, directories included. A file system error other than
    // absence (a directory that may not be searched) propagates as the file library's own
    // exception, not as a MorvaneException.
    bool IsExistingFile(const std::string& path);

    // Binary "rb" or "wb". The caller owns the handle and closes it; null when the open failed.
    // A mode outside the enumeration throws ErrorCode_ParameterOutOfRange.
    FILE* OpenFile(const std::string& path, FileMode mode);

    // relativePath unchanged when it has a root directory, else baseDirectory/relativePath.
    std::string InterpretRelativePath(const std::string& baseDirectory,
                                      const std::string& relativePath);

    // Absolute path of the running executable, or of its directory. Failure throws
    // ErrorCode_ExecutablePathUnknown.
    std::string GetPathToExecutable();

    std::string GetDirectoryOfExecutable();

    // Runs the command (searched in PATH) with these arguments and waits for it. A failed fork,
    // or a non-zero wait status (a program that cannot be started exits with 1), throws
    // ErrorCode_SystemCommand.
    void ExecuteSystemCommand(const std::string& command,
                              const std::vector<std::string>& arguments);

    int GetProcessId();

    // "YYYYMMDDTHHMMSS", universal or local time.
    std::string GetNowIsoString(bool utc);

    // date "YYYYMMDD", time "HHMMSS.000000".
    void GetNowDicom(std::string& date, std::string& time, bool utc);

    // At least 1.
    unsigned int GetHardwareConcurrency();

    // Every "NAME=value" of the environment, split at the first "=".
    void GetEnvironmentVariables(std::map<std::string, std::string>& variables);

    // The 6-byte link-level address of every network interface that has one (loopback excluded),
    // as "xx:xx:xx:xx:xx:xx" in lower-case hexadecimal.
    void GetMacAddresses(std::set<std::string>& target);

    void USleep(uint64_t microseconds);

    // Blocks until an interrupt, quit, terminate or hang-up signal arrives, or until `stopFlag`
    // becomes true (checked every 100 ms; another thread may set it), then restores the default
    // handlers of those signals. Only one thread may wait at a time.
    ServerBarrierEvent ServerBarrier(const std::atomic<bool>& stopFlag);

    ServerBarrierEvent ServerBarrier();
  }
}
