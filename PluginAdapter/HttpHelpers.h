// Request headers read from the host and forwarded to it, and the host's MIME type detection.

#pragma once

#include <MorvaneCPlugin.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MorvanePlugins
{
  // Header names to values, in ascending byte order of the names.
  typedef std::map<std::string, std::string> HttpHeaders;

  // Empties the target, then copies every header of the request; names keep the host's case,
  // and a name given twice keeps the later value.
  void GetHttpHeaders(HttpHeaders& target, const MorvanePluginHttpRequest* request);

  // The two parallel C-string lists that the host's services take, in the map's order. The
  // pointers refer to the map's own strings: the map must outlive this object and stay
  // unchanged. Both lists are null when the map is empty.
  class PluginHttpHeaders
  {
  private:
    std::vector<const char*> names_;
    std::vector<const char*> values_;

  public:
    explicit PluginHttpHeaders(const HttpHeaders& headers);

    uint32_t GetSize() const { return static_cast<uint32_t>(names_.size()); }
    const char* const* GetNames() const { return names_.empty() ? nullptr : names_.data(); }
    const char* const* GetValues() const { return values_.empty() ? nullptr : values_.data(); }
  };

  // Host service 30: the host's MIME type for the file name, or "application/octet-stream" when
  // the host fails or gives none. The text belongs to the host; never release it.
  const char* AutodetectMimeType(const std::string& path);
}
