#pragma once

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder for one test, removed with everything in it.
class ScratchFolder
{
private:
  boost::filesystem::path path_;

public:
  ScratchFolder() :
    path_(boost::filesystem::temp_directory_path() /
          boost::filesystem::unique_path("lumora-scratch-%%%%-%%%%-%%%%"))
  {
    boost::filesystem::create_directory(path_);
  }

  ~ScratchFolder()
  {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string GetPath() const { return path_.string(); }

  std::string PathOf(const std::string& relative) const { return (path_ / relative).string(); }

  // Creates the missing folders on the way.
  std::string CreateFile(const std::string& relative, const std::string& content) const
  {
    const boost::filesystem::path path = path_ / relative;
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream file(path.string(), std::ios::binary);
    file << content;
    return path.string();
  }

  static std::string ReadWholeFile(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Every regular file below the folder, as paths relative to it, sorted.
  std::vector<std::string> ListFiles() const
  {
    std::vector<std::string> files;
    for (boost::filesystem::recursive_directory_iterator it(path_), end; it != end; ++it)
    {
      if (boost::filesystem::is_regular_file(it->status()))
      {
        files.push_back(boost::filesystem::relative(it->path(), path_).string());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};
