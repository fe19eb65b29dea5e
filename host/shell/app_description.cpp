#include "host/shell/app_description.h"

#include "host/shell/app_identity.h"
#include "host/shell/content_policy.h"

namespace tarnvelle {

Result<AppDescription> build_app_description(std::span<const EmbeddedFile> files,
                                             std::string api_base_url,
                                             std::string client_tag) {
  TRY_ASSIGN(assets, InterfaceAssets::from(files));
  return AppDescription{
      .window = {},
      .content_policy = content_policy(kAppOrigin, origin_of(api_base_url)),
      .api_base_url = std::move(api_base_url),
      .client_tag = std::move(client_tag),
      .assets = assets,
  };
}

}  // namespace tarnvelle
