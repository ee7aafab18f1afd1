#pragma once

#include <string>

namespace Morvane
{
  // Owns one dynamically loaded library: opened at construction with every symbol resolved at
  // once and none of them offered to libraries loaded later, closed at destruction.
  class SharedLibrary
  {
  public:
    typedef void (*FunctionPointer)();

  private:
    std::string path_;
    void* handle_;

    void* FindSymbol(const std::string& name) const;

  public:
    explicit SharedLibrary(const std::string& path);

    ~SharedLibrary();

    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    const std::string& GetPath() const { return path_; }

    bool HasFunction(const std::string& name) const;

    FunctionPointer GetFunction(const std::string& name) const;
  };
}
