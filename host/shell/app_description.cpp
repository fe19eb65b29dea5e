#include "host/shell/app_description.h"

#include "host/shell/app_identity.h"
#include "host/shell/content_policy.h"

namespace tarnvelle {

Result<AppDescription> build_app_description(std::span<const EmbeddedFile> files,
                                             const ServiceSettings& settings,
                                             std::string client_tag) {
  TRY_ASSIGN(assets, InterfaceAssets::from(files));
  return AppDescription{
      .window = {},
      .content_policy = content_policy(kAppOrigin, origin_of(settings.base_url)),
      .api_base_url = settings.base_url,
      .client_tag = std::move(client_tag),
      .assets = assets,
  };
}

}  // namespace tarnvelle
