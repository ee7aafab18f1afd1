#pragma once

#include "Rest/RestAnswer.h"

#include <fstream>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A multipart/related body of files, made while it is sent: each file is opened when its
    // turn comes and read in pieces of 64 KiB, so that the answer costs the memory of one piece
    // whatever the number and size of the files. A file that is missing or cannot be read when
    // its turn comes throws MorvaneException(ErrorCode_InexistentFile).
    class MultipartFilesStream : public RestStream
    {
    public:
      // A boundary that no file is likely to hold: "lumora-" and 32 hexadecimal digits.
      static std::string MakeBoundary();

      explicit MultipartFilesStream(const std::string& boundary) : boundary_(boundary) {}

      void AddFile(const std::string& path, const std::string& contentType);

      bool Next(std::string& target) override;

    private:
      struct Part
      {
        std::string path;
        std::string contentType;
      };

      std::string boundary_;
      std::vector<Part> parts_;
      size_t next_ = 0;     // the part to open next
      std::ifstream file_;  // the part being sent, when open
      bool finished_ = false;
    };
  }
}
