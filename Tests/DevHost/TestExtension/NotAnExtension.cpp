// A library with three of the four entry points: the host must refuse it by name.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t MorvanePluginInitialize(void*)
{
  return 0;
}

extern "C" __attribute__((visibility("default"))) const char* MorvanePluginGetName()
{
  return "incomplete";
}

extern "C" __attribute__((visibility("default"))) const char* MorvanePluginGetVersion()
{
  return "0";
}
