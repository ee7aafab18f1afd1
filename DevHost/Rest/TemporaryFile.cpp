#include "Rest/TemporaryFile.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

namespace Morvane
{
  namespace DevHost
  {
    TemporaryFile::TemporaryFile(const std::string& extension)
    {
      static std::mutex mutex;
      static std::mt19937_64 generator(std::random_device{}());
      std::lock_guard<std::mutex> lock(mutex);
      path_ = (std::filesystem::temp_directory_path() /
               ("lumora-" + std::to_string(generator()) + extension))
                .string();
    }

    TemporaryFile::~TemporaryFile()
    {
      std::remove(path_.c_str());
    }
  }
}
