# The installed layout: the programs in bin/, the module and every shared
# library of the project in lib/vemora/, each finding the others through a
# run path relative to itself, so that any prefix works.
include(GNUInstallDirs)
set(VEMORA_INSTALL_LIBDIR lib/vemora)

# Every shared or module library defined in dir and its subfolders: a
# library added later is installed without being named here.
function(v_project_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    v_project_libraries(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# lib/vemora/ holds the libraries of the folders under dir (the sources,
# not the tests), those of both packages' programs; they belong
# to the host's package, on which the daemon's depends.
function(v_install_libraries dir)
  set(libraries)
  get_property(subdirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    string(FIND "${sub}/" "${dir}/" at)
    if(at EQUAL 0)
      v_project_libraries(${sub} found)
      list(APPEND libraries ${found})
    endif()
  endforeach()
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
