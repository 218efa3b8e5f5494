# Installing and packaging the desktop host (see docs/releasing.md):
#   cpack --config build/release/CPackConfig.cmake -G DEB   system package (/usr)
#   cpack --config build/release/CPackConfig.cmake -G TGZ   per-user bundle folder, updated in place
set(_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(_icons "${CMAKE_CURRENT_SOURCE_DIR}/icons")
set(TESSARO_BUNDLE_IDENTIFIER "com.quorvia.company.desktop")

# System package: the usual FHS places; updates come through the package manager.
install(TARGETS tessaro-company RUNTIME DESTINATION bin COMPONENT system)
set(TESSARO_DESKTOP_EXEC "tessaro-company")
configure_file("${_packaging}/tessaro-company.desktop" "${CMAKE_CURRENT_BINARY_DIR}/system/tessaro-company.desktop" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/system/tessaro-company.desktop" DESTINATION share/applications COMPONENT system)
foreach(_size 32 48 64 128)
  install(FILES "${_icons}/${_size}x${_size}.png" DESTINATION "share/icons/hicolor/${_size}x${_size}/apps"
          RENAME tessaro-company.png COMPONENT system)
endforeach()
install(FILES "${_icons}/128x128@2x.png" DESTINATION "share/icons/hicolor/256x256/apps" RENAME tessaro-company.png
        COMPONENT system)
install(FILES "${_icons}/tessaro-company.svg" DESTINATION share/icons/hicolor/scalable/apps COMPONENT system)

# Per-user bundle: one folder holding the executable, its marker and its icons.
# The updater swaps the whole folder; share/ beside the executable is where the
# window finds its icon when the bundle is not installed system-wide.
configure_file("${_packaging}/bundle.json.in" "${CMAKE_CURRENT_BINARY_DIR}/bundle/bundle.json" @ONLY)
install(TARGETS tessaro-company RUNTIME DESTINATION tessaro-company COMPONENT bundle)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/bundle/bundle.json" DESTINATION tessaro-company COMPONENT bundle)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/system/tessaro-company.desktop" DESTINATION tessaro-company/share/applications
        COMPONENT bundle)
install(FILES "${_icons}/32x32.png" DESTINATION tessaro-company/share/icons/hicolor/32x32/apps
        RENAME tessaro-company.png COMPONENT bundle)
install(FILES "${_icons}/128x128@2x.png" DESTINATION tessaro-company/share/icons/hicolor/256x256/apps
        RENAME tessaro-company.png COMPONENT bundle)
install(FILES "${_icons}/tessaro-company.svg" DESTINATION tessaro-company/share/icons/hicolor/scalable/apps
        COMPONENT bundle)

set(CPACK_PACKAGE_NAME "tessaro-company")
set(CPACK_PACKAGE_VENDOR "Quorvia")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tessaro company desktop application")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quorvia <support@quorvia.example>")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_FILE_NAME "tessaro-company-${PROJECT_VERSION}-linux-x86_64-bundle")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME "tessaro-company")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack-per-generator.cmake")
configure_file("${_packaging}/cpack-per-generator.cmake.in" "${CMAKE_CURRENT_BINARY_DIR}/cpack-per-generator.cmake" COPYONLY)
include(CPack)
