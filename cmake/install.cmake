# What make install (cmake --install) puts where, under PREFIX (and DESTDIR):
#   PREFIX/bin                    the programs
#   PREFIX/share/quor11           their data files (the help file, the board's
#                                 monitor image), found by the
#                                 programs from their own place (platform/host/datafiles.h)
#   PREFIX/libexec/quor11         the lab programs (started by hand or under gdb)
#   PREFIX/share/man/man1         the manual pages
#   PREFIX/share/doc/quor11       README and the examples
# A new program, data file or manual page is one line below. The target
# installables builds everything that is installed (make install builds it).
add_custom_target(installables)

# A program built here, into PREFIX/bin (or the folder given).
function(quor11_install_program target)
  set(destination ${CMAKE_INSTALL_BINDIR})
  if(ARGC GREATER 1)
    set(destination ${ARGV1})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  add_dependencies(installables ${target})
endfunction()

# A data file that the target producing builds, into PREFIX/share/quor11.
function(quor11_install_data producing file)
  install(FILES ${file} DESTINATION ${QUOR11_DATADIR})
  add_dependencies(installables ${producing})
endfunction()

quor11_install_program(quor11)
quor11_install_program(zeph11)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/zeph11.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
quor11_install_data(quor11_help ${CMAKE_BINARY_DIR}/ide/quor11.hlp)
quor11_install_data(quor11_monitor ${CMAKE_BINARY_DIR}/ide/monitor.s19)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quor11.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(lab timerlab tablefill callargs wideshift)
  quor11_install_program(${lab} ${QUOR11_LABDIR})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sources only: what assembling them in place wrote stays behind.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.asm" PATTERN "*.inc")
