/*
 * Collects bytes in a temporary file and gives them back as one string. Appends come first; the
 * first read closes the stream and ends writing for good, while further reads stay possible. A
 * write failure is remembered, so partial content is never returned.
 */
#include "FileStorage/FileBuffer.h"

#include "FileStorage/TemporaryFile.h"
#include "MorvaneException.h"

#include <fstream>

namespace Morvane
{
  class FileBuffer::PImpl
  {
  private:
    TemporaryFile file_;
    std::ofstream stream_;  // closed before the file is deleted
    bool isWriting_;
    bool failed_;  // some bytes never reached the file: reading would give part of the content

  public:
    PImpl() : isWriting_(true), failed_(false)
    {
      stream_.open(file_.GetPath().c_str(),
                   std::ofstream::out | std::ofstream::binary | std::ofstream::trunc);
      if (!stream_.good())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }
    }

    void Append(const void* data, size_t size)
    {
      if (!isWriting_)
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }

      // Checked after the state, so even an empty append throws once reading has begun.
      if (size == 0)
      {
        return;
      }

      stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
      if (!stream_.good())
      {
        failed_ = true;
        stream_.close();
        throw MorvaneException(ErrorCode_CannotCreateInStorage);
      }
    }

    void Read(std::string& target)
    {
      if (isWriting_)
      {
        isWriting_ = false;
        // A failed append has already closed the stream; closing it again is skipped and failed_
        // decides below.
        if (stream_.is_open())
        {
          stream_.close();
          // Closing flushes buffered bytes, so a full disk may first show up here.
          failed_ = failed_ || stream_.fail();
        }
      }

      if (failed_)
      {
        throw MorvaneException(ErrorCode_CannotCreateInStorage);
      }

      file_.Read(target);
    }
  };

  FileBuffer::FileBuffer() : pimpl_(std::make_shared<PImpl>()) {}

  void FileBuffer::Append(const void* data, size_t size)
  {
    pimpl_->Append(data, size);
  }

  void FileBuffer::Read(std::string& target)
  {
    pimpl_->Read(target);
  }
}
