#pragma once

#include <string>

namespace Morvane
{
  // Writes a file that must not exist yet so that it appears whole or not at all: the bytes go
  // to a temporary name in the same folder ("<path>.tmp-<uuid>"), are flushed (to disk with
  // fsync), and the file is then moved to `path` without replacing anything there (with fsync,
  // the folder is flushed too). Returns false, writing nothing, when something already exists at
  // `path`, even if it appeared during the write. A failed write throws
  // ErrorCode_CannotWriteFile and leaves neither `path` nor the temporary file behind.
  bool WriteNewFileAtomically(const std::string& path, const void* content, size_t size,
                              bool fsync);
}
