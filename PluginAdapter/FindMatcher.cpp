/*
 * Tests DICOM datasets against a query through the host's services, by one of two routes. Each
 * constructor that completes leaves exactly one of matcher_ and worklist_ non-null, and IsMatch
 * picks its service by looking at matcher_ alone. The destructor hands back only a matcher; a
 * worklist query stays the host's and must outlive the object.
 */
#include "FindMatcher.h"

#include "BodySize.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  FindMatcher::FindMatcher(const MorvanePluginWorklistQuery* worklist) :
    matcher_(nullptr),
    worklist_(worklist)
  {
    if (worklist == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_ParameterOutOfRange);
    }
  }


  FindMatcher::FindMatcher(const void* query, size_t size) : matcher_(nullptr), worklist_(nullptr)
  {
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginFindMatcher* matcher = nullptr;
    MorvanePluginCreateFindMatcher record{&matcher, query, size32};
    // Success with a null matcher counts as a failure too: a null matcher_ would send IsMatch down
    // the worklist route with a null worklist_.
    if (context->InvokeService(context, MorvanePluginService_CreateFindMatcher, &record) != 0 ||
        matcher == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }
    matcher_ = matcher;
  }


  FindMatcher::~FindMatcher()
  {
    // An exception leaving a destructor would end the process, so a failure to give the matcher
    // back is swallowed.
    try
    {
      if (matcher_ != nullptr && HasGlobalContext())
      {
        MorvanePluginContext* context = GetGlobalContext();
        MorvanePluginFreeFindMatcher record{matcher_};
        context->InvokeService(context, MorvanePluginService_FreeFindMatcher, &record);
      }
    }
    catch (...)
    {
    }
  }


  bool FindMatcher::IsMatch(const void* dicom, size_t size) const
  {
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    int32_t isMatch = 0;
    MorvanePluginErrorCode code;
    if (matcher_ != nullptr)
    {
      MorvanePluginFindMatcherIsMatch record{matcher_, dicom, size32, &isMatch};
      code = context->InvokeService(context, MorvanePluginService_FindMatcherIsMatch, &record);
    }
    else
    {
      MorvanePluginWorklistQueryOperation record{worklist_, dicom, size32, &isMatch, nullptr};
      code = context->InvokeService(context, MorvanePluginService_WorklistIsMatch, &record);
    }

    if (code != 0)
    {
      return false;
    }
    // isMatch starts at 0, so a host that reports success without writing an answer counts as no
    // match.
    if (isMatch == 0 || isMatch == 1)
    {
      return isMatch == 1;
    }
    throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
  }
}
