#pragma once

#include "AccessControl/AccessControlSettings.h"
#include "AccessControl/Authenticator.h"
#include "AccessControl/RolesStore.h"
#include "AccessControl/StudyReach.h"
#include "AccessControl/TokenStore.h"

#include "Archive/Archive.h"
#include "Rest/RestRouter.h"

namespace Morvane
{
  namespace DevHost
  {
    // The stand-in's routes, as the access-control extension offers them on the host:
    //   GET /auth/user/profile, GET/PUT /auth/settings/roles, GET /auth/settings/permissions,
    //   PUT /auth/tokens/{type}, POST /auth/tokens/decode.
    // Each recognises its caller from the request's own credentials (extensions forward the
    // browser's), so that it answers the same over HTTP and through the REST services.
    // Everything given must outlive the router's use.
    void RegisterAccessControlRoutes(RestRouter& router, const AccessControlSettings& settings,
                                     const Authenticator& authenticator, RolesStore& roles,
                                     TokenStore& tokens, Archive& archive);
  }
}
