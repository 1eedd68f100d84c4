# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cmake --install: writes the launcher and the menu entry with the
# directories of the final prefix, which is only known at install time.
foreach(dir IN ITEMS BIN DATA)
  if(IS_ABSOLUTE "${VARNOK_INSTALL_${dir}}")
    set(VARNOK_${dir}_DIR "${VARNOK_INSTALL_${dir}}")
  else()
    set(VARNOK_${dir}_DIR "${CMAKE_INSTALL_PREFIX}/${VARNOK_INSTALL_${dir}}")
  endif()
endforeach()
set(share_dir "${VARNOK_DATA_DIR}")
set(VARNOK_DATA_DIR "${share_dir}/varnoksim")

foreach(name IN ITEMS varnoksim-start varnoksim.desktop)
  file(READ "${VARNOK_TEMPLATE_DIR}/${name}.in" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${VARNOK_STAGE_DIR}/${name}" "${text}")
endforeach()

file(INSTALL DESTINATION "${VARNOK_BIN_DIR}" TYPE PROGRAM FILES "${VARNOK_STAGE_DIR}/varnoksim-start")
# The entry's file name is its id, which the window gives as its app id.
file(INSTALL DESTINATION "${share_dir}/applications" TYPE FILE FILES "${VARNOK_STAGE_DIR}/varnoksim.desktop"
     RENAME "${VARNOK_APP_ID}.desktop")
