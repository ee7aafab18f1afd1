#pragma once

// What Lumora relies on from the access-control extension, a sibling extension of the host.
// Lumora never calls it directly: requests go through the host's REST API, forwarding the
// caller's credential headers so that the extension identifies the same user as the browser.

namespace Lumora
{
  namespace AccessControl
  {
    // Identifier of the extension in the host's "/plugins" list.
    inline constexpr const char* kExtensionIdentifier = "authorization";

    // Its section of the host configuration.
    inline constexpr const char* kSection = "Authorization";

    // Any of these keys in the section means the extension is in use.
    inline constexpr const char* kWebServiceKeys[] = {
      "WebService",
      "WebServiceRootUrl",
      "WebServiceUserProfileUrl",
      "WebServiceTokenValidationUrl",
      "WebServiceTokenCreationBaseUrl",
      "WebServiceTokenDecoderUrl",
    };

    // Either of these means the extension serves user profiles.
    inline constexpr const char* kUserProfileKeys[] = {
      "WebServiceUserProfileUrl",
      "WebServiceRootUrl",
    };

    // Lumora's links and shares work per study: the section should check at that level.
    inline constexpr const char* kCheckedLevelKey = "CheckedLevel";
    inline constexpr const char* kCheckedLevelStudies = "studies";

    // Request headers that carry the caller's credentials, forwarded as they came.
    inline constexpr const char* kCredentialHeaders[] = {
      "token",
      "auth-token",
      "authorization",
    };

    // Routes of the host's REST API that reach the extension.
    inline constexpr const char* kUserProfileRoute = "/auth/user/profile";
    inline constexpr const char* kRolesRoute = "/auth/settings/roles";
    inline constexpr const char* kPermissionsRoute = "/auth/settings/permissions";
    inline constexpr const char* kTokensRoute = "/auth/tokens/";  // followed by a token type
    inline constexpr const char* kDecodeTokenRoute = "/auth/tokens/decode";

    // Members of the user profile.
    inline constexpr const char* kProfilePermissions = "permissions";
    inline constexpr const char* kProfileName = "name";

    // Members of the roles document; "*" among the authorized labels means every label.
    inline constexpr const char* kRolesAvailableLabels = "available-labels";
    inline constexpr const char* kRolesRoles = "roles";
    inline constexpr const char* kRolePermissions = "permissions";
    inline constexpr const char* kRoleAuthorizedLabels = "authorized-labels";
    inline constexpr const char* kEveryLabel = "*";

    // Permission names.
    inline constexpr const char* kPermissionAll = "all";
    inline constexpr const char* kPermissionView = "view";
    inline constexpr const char* kPermissionUpload = "upload";
    inline constexpr const char* kPermissionQueryRetrieveRemoteModalities = "q-r-remote-modalities";
    inline constexpr const char* kPermissionDelete = "delete";
    inline constexpr const char* kPermissionDownload = "download";
    inline constexpr const char* kPermissionModify = "modify";
    inline constexpr const char* kPermissionAnonymize = "anonymize";
    inline constexpr const char* kPermissionSend = "send";
    inline constexpr const char* kPermissionApiView = "api-view";
    inline constexpr const char* kPermissionSettings = "settings";
    inline constexpr const char* kPermissionShare = "share";
    inline constexpr const char* kPermissionEditLabels = "edit-labels";
    inline constexpr const char* kPermissionAdminPermissions = "admin-permissions";

    inline constexpr const char* kPermissions[] = {
      kPermissionAll,        kPermissionView,
      kPermissionUpload,     kPermissionQueryRetrieveRemoteModalities,
      kPermissionDelete,     kPermissionDownload,
      kPermissionModify,     kPermissionAnonymize,
      kPermissionSend,       kPermissionApiView,
      kPermissionSettings,   kPermissionShare,
      kPermissionEditLabels, kPermissionAdminPermissions,
    };

    // Token types: instant links, then shares.
    inline constexpr const char* kTokenViewerInstantLink = "viewer-instant-link";
    inline constexpr const char* kTokenDownloadInstantLink = "download-instant-link";
    inline constexpr const char* kTokenMeddreamInstantLink = "meddream-instant-link";
    inline constexpr const char* kTokenTiberAppPublication = "tiber-app-publication";
    inline constexpr const char* kTokenRaveloAppPublication = "ravelo-app-publication";
    inline constexpr const char* kTokenMeddreamViewerPublication = "meddream-viewer-publication";

    inline constexpr const char* kTokenTypes[] = {
      kTokenViewerInstantLink,   kTokenDownloadInstantLink,  kTokenMeddreamInstantLink,
      kTokenTiberAppPublication, kTokenRaveloAppPublication, kTokenMeddreamViewerPublication,
    };

    // Members of a token creation request (PUT kTokensRoute + type) and of its answer.
    inline constexpr const char* kTokenResources = "Resources";
    inline constexpr const char* kTokenType = "Type";
    inline constexpr const char* kTokenValidityDuration = "ValidityDuration";  // seconds
    inline constexpr const char* kTokenExpirationDate = "ExpirationDate";
    inline constexpr const char* kTokenId = "Id";
    inline constexpr const char* kTokenResourceMorvaneId = "MorvaneId";
    inline constexpr const char* kTokenResourceDicomUid = "DicomUid";
    inline constexpr const char* kTokenResourceLevel = "Level";
    inline constexpr const char* kTokenResourceLevelStudy = "study";
    inline constexpr const char* kTokenAnswerToken = "Token";
    inline constexpr const char* kTokenAnswerUrl = "Url";

    // Members of a token decoding request (POST kDecodeTokenRoute) and of its answer.
    inline constexpr const char* kDecodeTokenKey = "TokenKey";
    inline constexpr const char* kDecodeTokenValue = "TokenValue";
    inline constexpr const char* kDecodeAnswerRedirectUrl = "RedirectUrl";
    inline constexpr const char* kDecodeAnswerErrorCode = "ErrorCode";
  }
}
