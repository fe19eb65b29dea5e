# What the Debian packages carry beside the programs: the copyright and changelog each package
# needs, the manual pages (compressed, as Debian wants them), the AppStream metainfo of the
# desktop app, and the service's systemd unit with its options file. Sources in packaging/.
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/generated/packaging)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# configure_file, then gzip -9n (no name or time stamp, so the bytes do not change).
function(tarnvelle_compressed_file template output)
  get_filename_component(name ${output} NAME_WLE)
  configure_file(${template} ${packaging_out}/${name} @ONLY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9n -c ${packaging_out}/${name} > ${output}
    DEPENDS ${template} ${packaging_out}/${name}
    VERBATIM)
endfunction()

tarnvelle_compressed_file(${packaging_source}/debian/changelog.in ${packaging_out}/changelog.gz)
tarnvelle_compressed_file(${packaging_source}/man/tarnvelle-server.1.in ${packaging_out}/tarnvelle-server.1.gz)
set(package_files ${packaging_out}/changelog.gz ${packaging_out}/tarnvelle-server.1.gz)
if(TARNVELLE_BUILD_APP)
  tarnvelle_compressed_file(${packaging_source}/man/tarnvelle.1.in ${packaging_out}/tarnvelle.1.gz)
  list(APPEND package_files ${packaging_out}/tarnvelle.1.gz)
endif()
add_custom_target(package_files ALL DEPENDS ${package_files})

install(FILES ${packaging_source}/debian/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnvelle-server COMPONENT server)
install(FILES ${packaging_out}/tarnvelle-server.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
install(FILES ${packaging_source}/systemd/tarnvelle-server.service
        DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${packaging_source}/systemd/tarnvelle-server.conf
        DESTINATION /etc/tarnvelle-server COMPONENT server)

if(TARNVELLE_BUILD_APP)
  install(FILES ${packaging_source}/debian/copyright ${packaging_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnvelle COMPONENT app)
  install(FILES ${packaging_out}/tarnvelle.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
  configure_file(${packaging_source}/appstream/app.metainfo.xml.in
                 ${packaging_out}/${TARNVELLE_APPLICATION_ID}.metainfo.xml @ONLY)
  install(FILES ${packaging_out}/${TARNVELLE_APPLICATION_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
endif()
