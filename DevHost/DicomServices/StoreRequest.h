#pragma once

#include "Rest/RestRequest.h"

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Which members a store body may carry beyond "Resources" and "Synchronous".
    enum StoreRequestForm
    {
      StoreRequestForm_Peer,
      StoreRequestForm_Modality  // also "MoveOriginatorAet" with "MoveOriginatorID"
    };

    struct StoreRequest
    {
      std::vector<std::string> resources;  // never empty
      bool synchronous = true;
      std::string moveOriginatorAet;  // "" unless the store serves another node's C-MOVE
      unsigned int moveOriginatorId = 0;
    };

    // The body of POST /peers/{name}/store and /modalities/{name}/store: a JSON list of
    // identifiers, an object with "Resources" (and "Synchronous"), or one identifier as text.
    // ErrorCode_BadRequest when it is none of these or names no resource.
    StoreRequest ReadStoreRequest(const RestRequest& request, StoreRequestForm form);
  }
}
