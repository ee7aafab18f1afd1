#pragma once

#include "IDynamicObject.h"

namespace Morvane
{
  // Work done in steps by a RunnableWorkersPool: between two steps the object waits in the
  // pool's queue behind the others, so that long tasks share the workers.
  class IRunnableBySteps : public IDynamicObject
  {
  public:
    // True while more steps remain. An exception ends the object (the pool logs it).
    virtual bool Step() = 0;
  };
}
