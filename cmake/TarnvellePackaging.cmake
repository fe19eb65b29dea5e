# Debian packages made by CPack (`cpack` in a build folder, after building):
#   tarnvelle         the desktop app, its desktop entry and icon
#   tarnvelle-server  the reference portfolio service
# Library dependencies come from dpkg-shlibdeps; the packages land in <build>/packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvelle)
set(CPACK_PACKAGE_VENDOR Tarnvelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL app server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnvelle maintainers <maintainers@tarnvelle.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnvelle.invalid/")

set(CPACK_DEBIAN_APP_PACKAGE_NAME tarnvelle)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION utils)
# The session lives in a Secret Service keyring; the app runs against the local service
# by default.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "tarnvelle-server, gnome-keyring | keepassxc | kwalletmanager")
set(CPACK_COMPONENT_APP_DESCRIPTION
  "Desktop portfolio manager\n Keep stock positions and cash balances at several brokerages, record buys\n and sells, refresh prices, and see value, cost, profit and loss, allocations\n and a time-weighted return.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tarnvelle-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Reference portfolio service for Tarnvelle\n A self-hostable portfolio service with SQLite storage: accounts, sign-in by\n e-mailed code or browser, portfolios, transactions, prices and history.")

include(CPack)
