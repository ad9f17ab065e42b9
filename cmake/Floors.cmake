# The floors of the sources, top to bottom:
#   cli -> component -> stamp -> picture, text -> reader -> crypto, platform
# Each folder is a library of its own (tessaro_<folder>), linked to the
# floors it stands on and to nothing above or beside it. The table below is
# the one place that says which floors a folder stands on: the libraries are
# linked by it, and the Floors tests (cmake/CheckFloors.cmake) fail on an
# include that the table does not allow, directly or through a floor below.
# A folder named here that does not exist yet is left out.
set(TESSARO_FLOORS platform crypto reader picture text stamp component)
set(TESSARO_FLOOR_STANDS_ON_platform "")
set(TESSARO_FLOOR_STANDS_ON_crypto "")
set(TESSARO_FLOOR_STANDS_ON_reader crypto platform)
set(TESSARO_FLOOR_STANDS_ON_picture reader)
set(TESSARO_FLOOR_STANDS_ON_text platform)
set(TESSARO_FLOOR_STANDS_ON_stamp picture text reader platform)
set(TESSARO_FLOOR_STANDS_ON_component stamp platform)
set(TESSARO_FLOOR_STANDS_ON_cli component platform)

# tessaro_floor(FOLDER SOURCES files... [LINKS outside libraries...])
# Defines the object library tessaro_FOLDER from the sources, linked to the
# libraries of the floors the table names for it (those that exist) and to
# the outside libraries given, which only this floor may include. Its
# objects go into the static core and the shared library; TESSARO_LIBRARIES
# lists every floor's library so that those can gather them.
function(tessaro_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  set(target tessaro_${folder})
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${TESSARO_PUBLIC_INCLUDE}/PDFTessaro)
  # Only what the public header marks is exported from the shared library.
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PUBLIC PDFTESSARO_VERSION="${PROJECT_VERSION}")
  foreach(below ${TESSARO_FLOOR_STANDS_ON_${folder}})
    if(TARGET tessaro_${below})
      target_link_libraries(${target} PUBLIC tessaro_${below})
    endif()
  endforeach()
  if(arg_LINKS)
    target_link_libraries(${target} PRIVATE ${arg_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSARO_LIBRARIES ${target})
endfunction()

# The floors that exist, bottom first, each from its own CMakeLists.txt.
function(tessaro_add_floors)
  foreach(folder ${TESSARO_FLOORS})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/floors/${folder})
    endif()
  endforeach()
endfunction()

# The outside libraries, each by the headers that name it: each is included
# by one .cpp file of the floors and by no header, so that its names and
# macros stay in that file and replacing it touches one place.
set(TESSARO_OUTSIDE_LIBRARIES zlib png deflate nettle harfbuzz fribidi fontconfig)
set(TESSARO_OUTSIDE_HEADER_zlib "zlib\\.h")
set(TESSARO_OUTSIDE_HEADER_png "png\\.h")
set(TESSARO_OUTSIDE_HEADER_deflate "libdeflate\\.h")
set(TESSARO_OUTSIDE_HEADER_nettle "nettle/.*")
set(TESSARO_OUTSIDE_HEADER_harfbuzz "hb(-[a-z]+)?\\.h")
set(TESSARO_OUTSIDE_HEADER_fribidi "fribidi\\.h")
set(TESSARO_OUTSIDE_HEADER_fontconfig "fontconfig/.*")
# Folders of the repository that no floor's code may include from.
set(TESSARO_NOT_FLOORS tests fuzz bench examples)
