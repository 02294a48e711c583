# v_add_test(NAME LABELS l1 [l2] SOURCES ... LIBS ...)
# One ctest entry per program; every program gets the shared Qt-aware gtest main.
function(v_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vtestsupport ${T_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEMORA_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# v_add_bench(NAME SOURCES ... LIBS ...)
function(v_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Every target of one of the types defined in dir and its subfolders: a
# target added later is covered without being named here.
function(v_targets_in dir types out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type IN_LIST types)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    v_targets_in(${sub} "${types}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The same for the folders of the project under dir (the sources, not the
# tests).
function(v_targets_under dir types out)
  set(found)
  get_property(subdirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    string(FIND "${sub}/" "${dir}/" at)
    if(at EQUAL 0)
      v_targets_in(${sub} "${types}" more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Warnings of the compiler are errors in the targets of the folders under
# dir; the generated protobuf code is compiled with none (see grpc/).
function(v_warnings_are_errors dir)
  v_targets_under(${dir} "STATIC_LIBRARY;SHARED_LIBRARY;MODULE_LIBRARY;OBJECT_LIBRARY;EXECUTABLE" targets)
  foreach(t IN LISTS targets)
    target_compile_options(${t} PRIVATE -Werror)
  endforeach()
endfunction()
