# varnok_add_library(<name> [AUTOMOC] [RECURSIVE] [EXCLUDE <files...>]
#                    LINK <libs...> [PRIVATE_LINK <libs...>])
# Builds one static library from every .cpp/.h pair of the calling folder.
# New units join without touching the CMake files. LINK is what the library's
# headers expose to its users; PRIVATE_LINK what only its sources need.
#  - EXCLUDE: files of the folder (names relative to it) that stay out of the
#    library, such as a program's main.cpp beside the units.
#  - RECURSIVE: the subfolders' units join too (one library per top folder,
#    services/notify/ and the like). Without it subfolders are left alone: a
#    folder split into a library without widgets and one with widgets
#    (components/base/ beside components/) adds each half as a library of its
#    own.
# Every library has the same include path: the one include root (the source
# tree's top, VARNOK_INCLUDE_ROOT, and the build tree's generated/ beside it),
# so that an include names its folder: #include "engine/KTV.Data.Parser.h".
function(varnok_add_library name)
  cmake_parse_arguments(ARG "AUTOMOC;RECURSIVE" "" "LINK;PRIVATE_LINK;EXCLUDE" ${ARGN})
  if(ARG_RECURSIVE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    get_filename_component(excluded_path ${excluded} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT excluded_path IN_LIST sources)
      message(FATAL_ERROR "varnok_add_library(${name}): EXCLUDE names ${excluded}, which is not a unit of "
                          "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(REMOVE_ITEM sources ${excluded_path})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  if(VARNOK_INCLUDE_ROOT)
    set(include_dirs ${VARNOK_INCLUDE_ROOT})
  else()
    set(include_dirs ${CMAKE_SOURCE_DIR})
  endif()
  if(VARNOK_GENERATED_INCLUDE_ROOT)
    list(APPEND include_dirs ${VARNOK_GENERATED_INCLUDE_ROOT})
  endif()
  target_include_directories(${name} PUBLIC ${include_dirs})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()
