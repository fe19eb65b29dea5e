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
# CPack indents the lines after the first by itself.
set(CPACK_COMPONENT_APP_DESCRIPTION
  "Desktop portfolio manager\nKeep stock positions and cash balances at several brokerages, record buys\nand sells, refresh prices, and see value, cost, profit and loss, allocations\nand a time-weighted return.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tarnvelle-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Reference portfolio service for Tarnvelle\nA self-hostable portfolio service with SQLite storage: accounts, sign-in by\ne-mailed code or browser, portfolios, transactions, prices and history.")
# The system service's options are the administrator's: dpkg keeps their edits.
set(server_conffiles ${PROJECT_BINARY_DIR}/generated/packaging/server/conffiles)
file(WRITE ${server_conffiles} "/etc/tarnvelle-server/tarnvelle-server.conf\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${server_conffiles})

# The packaged programs are stripped; their debug symbols go into tarnvelle-dbgsym and
# tarnvelle-server-dbgsym (.ddeb beside the packages). CPACK_STRIP_FILES stays off: it would
# strip them before the symbols could be split out.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

include(${CMAKE_CURRENT_LIST_DIR}/TarnvellePackageFiles.cmake)

include(CPack)
