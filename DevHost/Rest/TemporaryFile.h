#pragma once

#include "FileStorage/TemporaryFile.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The framework's self-deleting temporary file, in the system's temporary folder with the
    // extension the caller needs: "Morvane-<process id>-<uuid><extension>". Nothing is created
    // until someone writes the path; the file goes with the object, an exception included. Not
    // copyable.
    class TemporaryFile
    {
    public:
      explicit TemporaryFile(const std::string& extension = "");

      const std::string& GetPath() const { return file_.GetPath(); }

    private:
      Morvane::TemporaryFile file_;
    };
  }
}
