#pragma once

#include "MorvaneException.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // What a failure says, as a job's "ErrorDescription" or a reason passed on gives it: its
    // details, else the text of its error code.
    inline std::string GetFailureText(const MorvaneException& e)
    {
      return e.HasDetails() && e.GetDetails()[0] != '\0' ? e.GetDetails() : e.What();
    }
  }
}
