// DICOM paths from outside (query parameters, settings): Parse must answer or throw one of its
// two codes, and what it answers must read back to itself from its own formatted text.

#include "FuzzSupport.h"

#include "DicomPath.h"
#include "MorvaneException.h"

using LumoraFuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  try
  {
    const Morvane::DicomPath path = Morvane::DicomPath::Parse(text);
    const std::string formatted = path.Format();
    const Morvane::DicomPath again = Morvane::DicomPath::Parse(formatted);
    Require(again.Format() == formatted, "a formatted path does not read back to itself");
    Require(again.GetPrefixLength() == path.GetPrefixLength(), "the levels changed");
    if (!path.HasUniversal())
    {
      Require(Morvane::DicomPath::IsMatch(path, path), "a path does not match itself");
    }
  }
  catch (const Morvane::MorvaneException& e)
  {
    Require(e.GetErrorCode() == Morvane::ErrorCode_ParameterOutOfRange ||
              e.GetErrorCode() == Morvane::ErrorCode_UnknownDicomTag,
            "Parse threw another code");
  }
  return 0;
}
