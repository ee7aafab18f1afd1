/*
 * Ties the C-ECHO request command to a handler that lists the abstract syntax it serves and sends
 * the reply from Handle.
 */
#pragma once

#include "Network/DicomCommandHandler.h"

namespace Morvane
{
  namespace DevHost
  {
    // Answers every C-ECHO with success.
    class EchoCommandHandler : public DicomCommandHandler
    {
    public:
      T_DIMSE_Command GetCommand() const override { return DIMSE_C_ECHO_RQ; }
      std::vector<std::string> GetAbstractSyntaxes() const override;
      OFCondition Handle(const DicomCommandContext& context, T_DIMSE_Message& request) override;
    };
  }
}
