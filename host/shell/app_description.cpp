/*
 * Assembles the AppDescription once from the embedded files and the service settings. The
 * interface assets must build first, and TRY_ASSIGN hands back their failure. Then the content
 * policy is made for the app origin and the service's origin.
 */
#include "host/shell/app_description.h"

#include <string_view>

#include "host/shell/app_identity.h"
#include "host/shell/content_policy.h"

namespace tarnvelle {

namespace {

// "scheme://host[:port]" of the service base URL, for the content policy.
std::string origin_of_base_url(std::string_view base_url) {
  const auto scheme_end = base_url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(base_url);
  const auto authority_end = base_url.find_first_of("/?#", scheme_end + 3);
  return std::string(base_url.substr(0, authority_end));
}

}  // namespace

Result<AppDescription> build_app_description(std::span<const EmbeddedFile> files,
                                             std::string api_base_url,
                                             std::string client_tag) {
  TRY_ASSIGN(assets, InterfaceAssets::from(files));
  // Designated initializers run in order, so origin_of_base_url reads api_base_url before the next
  // member moves it away.
  return AppDescription{
      .window = {},
      .content_policy = content_policy(kAppOrigin, origin_of_base_url(api_base_url)),
      .api_base_url = std::move(api_base_url),
      .client_tag = std::move(client_tag),
      .assets = assets,
  };
}

}  // namespace tarnvelle
