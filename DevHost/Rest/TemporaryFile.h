#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // A fresh path under the system's temporary folder, whose file (if anything made one) is
    // removed with the object. Nothing is created until someone writes the path. Not copyable.
    class TemporaryFile
    {
    public:
      explicit TemporaryFile(const std::string& extension = "");
      ~TemporaryFile();

      TemporaryFile(const TemporaryFile&) = delete;
      TemporaryFile& operator=(const TemporaryFile&) = delete;

      const std::string& GetPath() const { return path_; }

    private:
      std::string path_;
    };
  }
}
