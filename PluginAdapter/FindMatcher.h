// A C-FIND or worklist query that tests candidate datasets, matched by the host.

#pragma once

#include <MorvaneCPlugin.h>

#include <cstddef>

namespace MorvanePlugins
{
  // Either owns a matcher the host built from a query dataset (7010, given back with 7011 when
  // the object dies) or wraps a worklist query the host handed to the extension (not owned).
  // Not thread-safe.
  class FindMatcher
  {
  private:
    MorvanePluginFindMatcher* matcher_;
    const MorvanePluginWorklistQuery* worklist_;

  public:
    // A null query: ErrorCode_ParameterOutOfRange.
    explicit FindMatcher(const MorvanePluginWorklistQuery* worklist);

    // The query keys as a DICOM dataset; a refusal: ErrorCode_InternalError.
    FindMatcher(const void* query, size_t size);

    ~FindMatcher();

    FindMatcher(const FindMatcher&) = delete;
    FindMatcher& operator=(const FindMatcher&) = delete;

    // Whether the DICOM dataset matches (7012, or 7002 for a worklist query). A failed host call
    // gives false; an answer other than 0 or 1 throws ErrorCode_InternalError.
    bool IsMatch(const void* dicom, size_t size) const;
  };
}
