# The installed layout: the programs in bin/, the module and every shared
# library of the project in lib/vemora/, each finding the others through a
# run path relative to itself, so that any prefix works.
include(GNUInstallDirs)
set(VEMORA_INSTALL_LIBDIR lib/vemora)

# lib/vemora/ holds the libraries of the folders under dir, those of both
# packages' programs; they belong to the host's package, on which the
# daemon's depends.
function(v_install_libraries dir)
  v_targets_under(${dir} "SHARED_LIBRARY;MODULE_LIBRARY" libraries)
  foreach(t IN LISTS libraries)
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "\$ORIGIN")
  endforeach()
  install(TARGETS ${libraries}
    LIBRARY DESTINATION ${VEMORA_INSTALL_LIBDIR} COMPONENT host NAMELINK_SKIP)
endfunction()

# v_install_program(TARGET COMPONENT)
function(v_install_program target component)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${VEMORA_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()
