#pragma once

namespace Morvane
{
  // Base of the objects that caches and queues own and destroy: they only need a virtual
  // destructor. Not copyable, so that ownership is never duplicated by accident.
  class IDynamicObject
  {
  public:
    IDynamicObject() = default;

    IDynamicObject(const IDynamicObject&) = delete;
    IDynamicObject& operator=(const IDynamicObject&) = delete;

    virtual ~IDynamicObject() {}
  };
}
