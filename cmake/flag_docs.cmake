# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages and bash completion. The tool's and the cluster program's are
# made by the build from the flag tables (varnok_flagdoc), so they say what
# --help says; the window's, the chart program's and the launcher's are
# written by hand under data/man/.
include(GNUInstallDirs)

add_executable(varnok_flagdoc ${PROJECT_SOURCE_DIR}/src/cli/flag_docs_main.cpp)
varnok_layer(varnok_flagdoc state machine reports runs analysis jobs cli)
target_link_libraries(varnok_flagdoc PRIVATE varnok_jobs)

set(VARNOK_FLAGDOC_DIR ${PROJECT_BINARY_DIR}/flagdocs)
set(varnok_generated_programs varnoksim-cli varnoksim-mpi)
set(varnok_flagdoc_outputs)
foreach(program IN LISTS varnok_generated_programs)
  list(APPEND varnok_flagdoc_outputs
       ${VARNOK_FLAGDOC_DIR}/completions/${program}
       ${VARNOK_FLAGDOC_DIR}/man/ja/man1/${program}.1
       ${VARNOK_FLAGDOC_DIR}/man/man1/${program}.1)
endforeach()
add_custom_command(OUTPUT ${varnok_flagdoc_outputs}
  COMMAND varnok_flagdoc ${VARNOK_FLAGDOC_DIR} ${PROJECT_VERSION}
  DEPENDS varnok_flagdoc
  COMMENT "Manual pages and bash completion from the flag tables")
add_custom_target(varnok_flagdocs ALL DEPENDS ${varnok_flagdoc_outputs})

# What is installed follows the programs that are built.
set(varnok_paged_programs varnoksim-cli)
if(TARGET varnoksim-mpi)
  list(APPEND varnok_paged_programs varnoksim-mpi)
endif()
foreach(program IN LISTS varnok_paged_programs)
  # The cluster program's pages go with it into its own package.
  set(component main)
  if(program STREQUAL "varnoksim-mpi")
    set(component mpi)
  endif()
  install(FILES ${VARNOK_FLAGDOC_DIR}/completions/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
  install(FILES ${VARNOK_FLAGDOC_DIR}/man/ja/man1/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
          COMPONENT ${component})
  install(FILES ${VARNOK_FLAGDOC_DIR}/man/man1/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
endforeach()
if(VARNOK_BUILD_UI)
  foreach(program IN ITEMS varnoksim varnoksim-chart varnoksim-start)
    install(FILES ${PROJECT_SOURCE_DIR}/data/man/ja/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
            COMPONENT main)
    install(FILES ${PROJECT_SOURCE_DIR}/data/man/en/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT main)
  endforeach()
endif()
