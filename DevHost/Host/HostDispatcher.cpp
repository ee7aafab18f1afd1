/*
 * Offers a request to the extensions' routes when asked to, then to the host's router, and turns
 * an unanswered request or a thrown standard exception into an error answer, so that neither
 * exception kind reaches the caller.
 */
#include "Host/HostDispatcher.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    void HostDispatcher::Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes)
    {
      try
      {
        if (extensionRoutes && extensionRoutes_.Dispatch(answer, request))
        {
          return;
        }
        if (router_.Dispatch(answer, request))
        {
          return;
        }
        answer.SetError(ErrorCode_UnknownResource, "");
      }
      catch (const MorvaneException& e)
      {
        answer.SetError(e.GetErrorCode(), e.GetDetails());
      }
      catch (const std::exception& e)
      {
        answer.SetError(ErrorCode_InternalError, e.what());
      }
    }
  }
}
