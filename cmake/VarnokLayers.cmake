# The heart of the program (core, storage, engine, services, platform) runs
# without a window: these libraries must never reach Qt Widgets or Qt WebEngine.
# Two checks keep it so:
#  - varnok_check_layers() walks each library's link closure at configure time
#    and stops the configure step when a widget or web-engine target is in it;
#  - cmake/VarnokLayerIncludes.cmake scans the folders' sources for widget or
#    web-engine includes (a CTest and a build step run it).

set(VARNOK_HEADLESS_LIBRARIES varnok_core varnok_storage varnok_engine varnok_services varnok_platform)
set(VARNOK_HEADLESS_FOLDERS core storage engine services platform)
# Qt modules that need a window system or bring the browser.
set(VARNOK_FORBIDDEN_LINK_REGEX
    "^Qt[56]?::(Widgets|OpenGLWidgets|MultimediaWidgets|PrintSupport|WebEngine[A-Za-z]*|WebView|Quick[A-Za-z]*|Qml)$")

# Collects every target and library name reachable from ATarget's link
# interface (direct, private link-only and interface dependencies).
function(_varnok_link_closure ATarget AOut)
  set(seen "")
  set(queue ${ATarget})
  while(queue)
    list(POP_FRONT queue item)
    # $<LINK_ONLY:x> and other simple generator expressions name a dependency too.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<" OR item STREQUAL "")
      continue()
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
      endif()
      get_target_property(type ${item} TYPE)
      set(props INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UNKNOWN_LIBRARY")
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          list(APPEND props LINK_LIBRARIES)
        endif()
      endif()
      foreach(prop IN LISTS props)
        get_target_property(deps ${item} ${prop})
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${AOut} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configure step when one of ALibraries (default: the headless
# libraries that exist) links a forbidden module, naming the library and the
# module.
function(varnok_check_layers)
  set(libraries ${ARGN})
  if(NOT libraries)
    set(libraries ${VARNOK_HEADLESS_LIBRARIES})
  endif()
  foreach(lib IN LISTS libraries)
    if(NOT TARGET ${lib})
      continue()
    endif()
    _varnok_link_closure(${lib} closure)
    foreach(dep IN LISTS closure)
      if(dep MATCHES "${VARNOK_FORBIDDEN_LINK_REGEX}")
        message(FATAL_ERROR
          "${lib} reaches ${dep} in its link closure. core, storage, engine, services and platform "
          "run without a window: move the widget or browser code to components/, masks/ or app/.")
      endif()
    endforeach()
  endforeach()
endfunction()
