// Every JSON the extension reads (host answers, configuration) goes through the adapter's
// reader: it must accept or refuse, and what it accepts must survive being written and read
// again.

#include "FuzzSupport.h"

#include "JsonText.h"

using LumoraFuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  Json::Value value;
  if (MorvanePlugins::ReadJson(value, data, size))
  {
    std::string compact;
    MorvanePlugins::WriteFastJson(compact, value);
    Json::Value again;
    Require(MorvanePlugins::ReadJsonWithoutComments(again, compact),
            "a written document cannot be read");

    std::string styled;
    MorvanePlugins::WriteStyledJson(styled, value);
    Require(MorvanePlugins::ReadJson(again, styled), "a styled document cannot be read");
  }
  Json::Value withComments;
  MorvanePlugins::ReadJsonWithoutComments(withComments, data, size);
  return 0;
}
