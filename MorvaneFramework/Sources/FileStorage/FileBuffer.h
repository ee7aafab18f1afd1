#pragma once

#include <memory>
#include <string>

namespace Morvane
{
  // An append-only buffer kept in a TemporaryFile rather than in memory, for content too large
  // to hold. Copies share one buffer; the temporary file goes with the last of them. One thread
  // at a time.
  class FileBuffer
  {
  private:
    class PImpl;
    std::shared_ptr<PImpl> pimpl_;

  public:
    // A failure to open the temporary file throws ErrorCode_CannotWriteFile.
    FileBuffer();

    // After Read: ErrorCode_BadSequenceOfCalls. A failed write (a full disk) throws
    // ErrorCode_CannotCreateInStorage.
    void Append(const void* data, size_t size);

    // Ends the writing (the first call only) and gives every byte appended. When some bytes never
    // reached the file (a failed Append, or a failure of the last flush, since a buffered write
    // may fail only then), every Read throws ErrorCode_CannotCreateInStorage rather than handing
    // back part of the content.
    void Read(std::string& target);
  };
}
