# Every source folder is one static library. Subsystems register record readers, JSON
# handlers and tables from static initialisers, so the libraries go whole into one shared
# library (qv_link_whole, python/: libqvtoolkit.so) and no initialiser is ever dropped by the
# linker; programs link that one library (qv_link_all) instead of copying every archive.

set_property(GLOBAL PROPERTY QV_LIBRARIES "")
set_property(GLOBAL PROPERTY QV_LAYERS "")
set_property(GLOBAL PROPERTY QV_EXTERNALS "")

# qv_uses(folder...): declares the project folders (as "chem/model") whose headers the
# current folder may include. The layer test (tests/) fails on any other project include.
function(qv_uses)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  list(JOIN ARGN " " uses)
  set_property(GLOBAL APPEND PROPERTY QV_LAYERS "${folder}: ${uses}")
endfunction()

# qv_library(NAME [USES folder...] [EXTERNAL lib...]): a library from the .cpp files of the
# current folder. USES names the project folders (as "chem/model") whose headers it may
# include (see qv_uses), kept as the library's QV_USES property. Only third-party libraries are
# linked here: project libraries reach programs through qv_link_all alone, since one archive
# may not be linked both whole and plain.
# Thread-local state (allocator caches, tag caches, scratch streams) sits on hot paths, and the
# libraries live in a shared library, where the default TLS model calls __tls_get_addr on
# every access. TLS descriptors make that a short indirect call once the library is loaded.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mtls-dialect=gnu2 QV_HAS_TLS_DESCRIPTORS)

# qv_unity_build(TARGET ON|OFF): compiles TARGET's sources in unity batches (CMake's
# UNITY_BUILD, one translation unit a batch), so that a batch parses the headers its sources
# share and emits their inline code once. cmake/unity_groups.py chooses the batches afresh at
# every configure, of up to QV_UNITY_BATCH_SIZE sources of one folder whose file-local names
# cannot meet; a source in no batch compiles alone. After an edit gives a source a name its
# batch-mate uses, the batch stops compiling until CMake runs again (cmake build/).
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Most sources compiled together in one unity batch")
set(qv_unity_groups "")
if(QV_LIBRARY_UNITY_BUILD OR NOT DEFINED QV_TEST_UNITY_BUILD OR QV_TEST_UNITY_BUILD)
  find_program(QV_UNITY_PYTHON NAMES python3 REQUIRED)
  execute_process(COMMAND "${QV_UNITY_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/unity_groups.py"
                          "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/unity_groups.cmake"
                          "${QV_UNITY_BATCH_SIZE}"
                  RESULT_VARIABLE qv_unity_result)
  if(NOT qv_unity_result EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_CURRENT_LIST_DIR}/unity_groups.py")
  include("${PROJECT_BINARY_DIR}/unity_groups.cmake")
endif()
function(qv_unity_build target enabled)
  if(NOT enabled)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(GET sources 0 first)
  get_filename_component(dir "${first}" DIRECTORY)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${dir}")
  set(batch 0)
  foreach(group IN LISTS qv_unity_groups)
    string(REPLACE " " ";" members "${group}")
    list(GET members 0 member)
    get_filename_component(member_folder "${member}" DIRECTORY)
    if(member_folder STREQUAL folder)
      list(TRANSFORM members PREPEND "${PROJECT_SOURCE_DIR}/")
      set_source_files_properties(${members} PROPERTIES UNITY_GROUP "batch${batch}")
    endif()
    math(EXPR batch "${batch} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

function(qv_library name)
  cmake_parse_arguments(ARG "" "" "USES;EXTERNAL" ${ARGN})
  qv_uses(${ARG_USES})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()  # a folder of headers alone builds no library
  endif()
  add_library(${name} STATIC ${sources})
  qv_unity_build(${name} ${QV_LIBRARY_UNITY_BUILD})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(QV_HAS_TLS_DESCRIPTORS)
    target_compile_options(${name} PRIVATE -mtls-dialect=gnu2)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_EXTERNAL} Threads::Threads)
  set_property(TARGET ${name} PROPERTY QV_USES "${ARG_USES}")
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY QV_EXTERNALS ${ARG_EXTERNAL})
endfunction()

# qv_link_whole(TARGET): links every project library into the shared library TARGET as whole
# archives, and hands the include folder and third-party libraries on to what links TARGET.
function(qv_link_whole target)
  get_property(libs GLOBAL PROPERTY QV_LIBRARIES)
  foreach(lib IN LISTS libs)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  get_property(externals GLOBAL PROPERTY QV_EXTERNALS)
  list(REMOVE_DUPLICATES externals)
  target_link_libraries(${target} INTERFACE ${externals} Threads::Threads)
  target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
endfunction()

# qv_link_all(TARGET): TARGET uses the whole toolkit through its one shared library. Programs
# find it relative to themselves, so a build tree still runs where it is moved or copied.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
function(qv_link_all target)
  target_link_libraries(${target} PRIVATE qvtoolkit)
endfunction()
