# Desktop integration of the window program: the readme beside the data,
# the icon, a menu entry and the launcher it runs.
if(NOT VARNOK_BUILD_UI)
  return()
endif()
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/data/readme.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/varnoksim)
install(FILES ${PROJECT_SOURCE_DIR}/data/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME varnoksim.svg)

install(CODE "
  set(VARNOK_INSTALL_BIN \"${CMAKE_INSTALL_BINDIR}\")
  set(VARNOK_INSTALL_DATA \"${CMAKE_INSTALL_DATADIR}\")
  set(VARNOK_TEMPLATE_DIR \"${CMAKE_CURRENT_LIST_DIR}\")
  set(VARNOK_STAGE_DIR \"${PROJECT_BINARY_DIR}/desktop\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop.cmake)
