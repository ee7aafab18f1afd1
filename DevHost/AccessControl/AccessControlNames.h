#pragma once

// The names the access-control stand-in shares with its callers: permissions, the members of
// the roles document and of a user's profile, and the token types with what each grants.

namespace Morvane
{
  namespace DevHost
  {
    namespace AccessControlNames
    {
      inline constexpr const char* kAll = "all";

      // In the order GET /auth/settings/permissions answers them.
      inline constexpr const char* kPermissions[] = {
        "all",         "view",
        "upload",      "q-r-remote-modalities",
        "delete",      "download",
        "modify",      "anonymize",
        "send",        "api-view",
        "settings",    "share",
        "edit-labels", "admin-permissions",
      };

      inline constexpr const char* kAvailableLabels = "available-labels";
      inline constexpr const char* kRoles = "roles";
      inline constexpr const char* kRolePermissions = "permissions";
      inline constexpr const char* kRoleAuthorizedLabels = "authorized-labels";
      inline constexpr const char* kEveryLabel = "*";

      // Credentials are looked for under these names, among the headers first, then among the
      // query arguments (links carry them there). An "authorization" value may start "Bearer ".
      inline constexpr const char* kCredentialNames[] = {"authorization", "token", "auth-token"};

      // What a token of each type asks of its creator, and where its decoding sends the browser.
      // In the address, {token} is the token, {StudyInstanceUIDs} and {MorvaneIds} its studies'
      // (joined with ","). Publications are shared with people: their "Url" is the landing page.
      struct TokenType
      {
        const char* name;
        const char* creatorPermission;
        bool isPublication;
        const char* redirect;
      };

      inline constexpr TokenType kTokenTypes[] = {
        {"viewer-instant-link", "view", false,
         "/tiber-viewer/index.html?study={StudyInstanceUIDs}&token={token}"},
        {"download-instant-link", "download", false,
         "/tools/create-archive?resources={MorvaneIds}&token={token}"},
        {"meddream-instant-link", "view", false,
         "/meddream/?study={StudyInstanceUIDs}&token={token}"},
        {"tiber-app-publication", "share", true,
         "/tiber-viewer/index.html?study={StudyInstanceUIDs}&token={token}"},
        {"ravelo-app-publication", "share", true,
         "/ravelo-app/app/index.html?study={MorvaneIds}&token={token}"},
        {"meddream-viewer-publication", "share", true,
         "/meddream/?study={StudyInstanceUIDs}&token={token}"},
      };

      // What the bearer of an issued token may do with its studies.
      inline constexpr const char* kTokenPermissions[] = {"view", "download"};
    }
  }
}
