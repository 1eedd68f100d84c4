# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration of the window program: the readme beside the data,
# the icon, the AppStream metainfo, a menu entry and the launcher it runs.
if(NOT VARNOK_BUILD_UI)
  return()
endif()
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/data/readme.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/varnoksim COMPONENT main)
install(FILES ${PROJECT_SOURCE_DIR}/data/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME varnoksim.svg COMPONENT main)
configure_file(${PROJECT_SOURCE_DIR}/data/varnoksim.metainfo.xml.in ${PROJECT_BINARY_DIR}/desktop/${VARNOK_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${VARNOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT main)

install(CODE "
  set(VARNOK_INSTALL_BIN \"${CMAKE_INSTALL_BINDIR}\")
  set(VARNOK_INSTALL_DATA \"${CMAKE_INSTALL_DATADIR}\")
  set(VARNOK_TEMPLATE_DIR \"${CMAKE_CURRENT_LIST_DIR}\")
  set(VARNOK_STAGE_DIR \"${PROJECT_BINARY_DIR}/desktop\")
  set(VARNOK_APP_ID \"${VARNOK_APP_ID}\")
  set(VARNOK_VERSION \"${PROJECT_VERSION}\")
" COMPONENT main)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop.cmake COMPONENT main)
