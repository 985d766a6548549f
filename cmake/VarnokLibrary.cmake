# varnok_add_library(<name> [AUTOMOC] LINK <libs...> [PRIVATE_LINK <libs...>])
# Builds one static library from every .cpp/.h pair of the calling folder.
# New units join without touching the CMake files. LINK is what the library's
# headers expose to its users; PRIVATE_LINK what only its sources need.
function(varnok_add_library name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "LINK;PRIVATE_LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()
