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

# Library sources compile in the batches of cmake/library_unity_groups.cmake (written by
# scripts/library_unity_groups.py), each batch as one translation unit, as the test sources
# do (tests/CMakeLists.txt); a source listed in no batch compiles alone. A batch that stops
# compiling after an edit (a new helper of a name its batch-mate has) is fixed by re-running
# the script; -DQV_LIBRARY_UNITY_BUILD=OFF compiles every source alone.
include("${CMAKE_CURRENT_LIST_DIR}/library_unity_groups.cmake")

function(qv_library name)
  cmake_parse_arguments(ARG "" "" "USES;EXTERNAL" ${ARGN})
  qv_uses(${ARG_USES})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()  # a folder of headers alone builds no library
  endif()
  add_library(${name} STATIC ${sources})
  if(QV_LIBRARY_UNITY_BUILD)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(batch 0)
    foreach(group IN LISTS qv_library_unity_groups)
      separate_arguments(members UNIX_COMMAND "${group}")
      list(GET members 0 first)
      get_filename_component(first_folder "${first}" DIRECTORY)
      if(first_folder STREQUAL folder)
        foreach(member IN LISTS members)
          if(EXISTS "${PROJECT_SOURCE_DIR}/${member}")
            set_source_files_properties("${PROJECT_SOURCE_DIR}/${member}" PROPERTIES
                                        UNITY_GROUP "batch${batch}")
          endif()
        endforeach()
      endif()
      math(EXPR batch "${batch} + 1")
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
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
