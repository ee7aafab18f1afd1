/*
 * Describes one stored attachment by its UUID, its type and the size and digest of its content
 * before and after compression. The valid flag is set by the two constructors that take arguments,
 * and each getter passes through CheckValid before it returns a field, so the filler values of an
 * empty descriptor are never taken for real ones.
 */
#include "FileStorage/FileInfo.h"

#include "MorvaneException.h"

namespace Morvane
{
  FileInfo::FileInfo() :
    valid_(false),
    contentType_(FileContentType_Unknown),
    uncompressedSize_(0),
    compressionType_(CompressionType_None),
    compressedSize_(0)
  {
  }

  FileInfo::FileInfo(const std::string& uuid, FileContentType contentType, uint64_t size,
                     const std::string& md5) :
    valid_(true),
    uuid_(uuid),
    contentType_(contentType),
    uncompressedSize_(size),
    uncompressedMD5_(md5),
    compressionType_(CompressionType_None),
    compressedSize_(size),
    compressedMD5_(md5)
  {
  }

  // Keeps the values as given: nothing here checks that they agree, so matching sizes and digests
  // are up to the caller.
  FileInfo::FileInfo(const std::string& uuid, FileContentType contentType,
                     uint64_t uncompressedSize, const std::string& uncompressedMD5,
                     CompressionType compressionType, uint64_t compressedSize,
                     const std::string& compressedMD5) :
    valid_(true),
    uuid_(uuid),
    contentType_(contentType),
    uncompressedSize_(uncompressedSize),
    uncompressedMD5_(uncompressedMD5),
    compressionType_(compressionType),
    compressedSize_(compressedSize),
    compressedMD5_(compressedMD5)
  {
  }

  void FileInfo::CheckValid() const
  {
    if (!valid_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
  }

  // The reference points into this descriptor and must not outlive it; the same holds for both
  // digests.
  const std::string& FileInfo::GetUuid() const
  {
    CheckValid();
    return uuid_;
  }

  FileContentType FileInfo::GetContentType() const
  {
    CheckValid();
    return contentType_;
  }

  uint64_t FileInfo::GetUncompressedSize() const
  {
    CheckValid();
    return uncompressedSize_;
  }

  const std::string& FileInfo::GetUncompressedMD5() const
  {
    CheckValid();
    return uncompressedMD5_;
  }

  CompressionType FileInfo::GetCompressionType() const
  {
    CheckValid();
    return compressionType_;
  }

  uint64_t FileInfo::GetCompressedSize() const
  {
    CheckValid();
    return compressedSize_;
  }

  const std::string& FileInfo::GetCompressedMD5() const
  {
    CheckValid();
    return compressedMD5_;
  }
}
