# What `cmake --install` puts where, and the Debian package CPack makes of it. The layout below
# the prefix is the one the program looks for when it runs installed:
#   bin/                     fabricor, fabricor-cli
#   lib/fabricor/            Ethernet_Update, gateway-sim (helpers the user does not start)
#   share/fabricor/          LANGUAGE/*.lng and the demo project
#   share/applications, share/icons/hicolor, share/metainfo: the desktop entry, icon and metainfo
set(FABRICOR_APP_ID "org.fabricor.Fabricor")

if(TARGET fabricor)
  install(TARGETS fabricor RUNTIME DESTINATION bin)
endif()
install(TARGETS fabricor-cli RUNTIME DESTINATION bin)
install(TARGETS Ethernet_Update gateway-sim RUNTIME DESTINATION lib/fabricor)

file(GLOB install_language_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/LANGUAGE/*.lng")
install(FILES ${install_language_files} DESTINATION share/fabricor/LANGUAGE)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION share/fabricor/examples)

if(TARGET fabricor)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/${FABRICOR_APP_ID}.desktop" DESTINATION share/applications)
  foreach(icon_size 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/icons/fabricor-${icon_size}.png"
            DESTINATION "share/icons/hicolor/${icon_size}x${icon_size}/apps"
            RENAME "${FABRICOR_APP_ID}.png")
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/packaging/${FABRICOR_APP_ID}.metainfo.xml.in"
                 "${PROJECT_BINARY_DIR}/${FABRICOR_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${FABRICOR_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION share/doc/fabricor)

# The Debian package. The runtime libraries come from dpkg-shlibdeps; the Qt platform plugins and
# Qt's own translations (the buttons of message and file dialogs in the user's language) are loaded
# at run time, so no library names them.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "fabricor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Fabricor developers <fabricor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for the CFZ4R09 KNX / LoRaWAN gateway")
# One string: several arguments to set() make a list, whose ";" would open the description's lines.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Edits the gateway's communication parameters, KNX access table and LoRaWAN devices, compiles\n"
    "them into the device's memory images and loads them over Ethernet. Includes the command-line\n"
    "twin fabricor-cli and the updater.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET fabricor)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
