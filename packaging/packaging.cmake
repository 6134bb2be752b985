# Installing KORVEL (`cmake --install`) and its Debian package (`cpack -G DEB`).
# Included from the top-level CMakeLists.txt after the program's targets exist.
include(GNUInstallDirs)

set(KORVEL_APP_ID org.korvel.Korvel)
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS korvel korvel-listing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg}/${KORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_pkg}/${KORVEL_APP_ID}.metainfo.xml
               ${PROJECT_BINARY_DIR}/packaging/${KORVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${KORVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual pages, their version filled in and compressed as Debian keeps them (gzip -n: the same
# bytes on every build).
foreach(_page korvel korvel-listing)
  set(_man ${PROJECT_BINARY_DIR}/doc/man/${_page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/doc/man/${_page}.1 ${_man} @ONLY)
  add_custom_command(OUTPUT ${_man}.gz
                     COMMAND gzip -9nkf ${_man}
                     DEPENDS ${_man} VERBATIM)
  list(APPEND _man_pages ${_man}.gz)
endforeach()
add_custom_target(korvel_man_pages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${_pkg}/icons/${_size}x${_size}/${KORVEL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES ${_pkg}/icons/scalable/${KORVEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package: korvel_VERSION_ARCH.deb, libraries found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "KORVEL")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pane graphical FTP client")
set(CPACK_PACKAGE_CONTACT "KORVEL developers <korvel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 platform plugin comes with libqt6gui6 (a library dependency); the Chinese texts need a
# CJK font, and the keyring is whatever Secret Service the desktop runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
# Lines of the long description under 80 characters, as dpkg shows them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KORVEL shows local files on the left and the remote server on the right,\n\
keeps saved session profiles, transfers in ASCII, binary, L8 or by file\n\
extension, reads the listings of 38 kinds of server, logs on through\n\
firewalls and makes one-shot transfers from the command line. Its interface\n\
speaks Traditional Chinese and English.")
include(CPack)
