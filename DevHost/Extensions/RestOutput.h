#pragma once

#include "MorvaneCPlugin.h"
#include "Rest/RestAnswer.h"

#include <string>

// The answer handle an extension's route receives: the answer services write into the host's
// RestAnswer; the details of service 2013 wait here until the callback returns its code.
// Lives on the stack of the call to the route, one per request.
struct _MorvanePluginRestOutput_t
{
  Morvane::DevHost::RestAnswer* answer;
  std::string errorDetails;
};
