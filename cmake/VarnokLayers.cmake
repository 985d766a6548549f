# Which library may reach widgets and the browser.
#  - The heart of the program (core, storage, engine, services, platform) runs
#    without a window.
#  - varnok_components_core and varnok_app hold what the lists and the data
#    module decide without pixels; tests drive them without a widget. They may
#    use Qt Gui (fonts, pictures, painting on images), never Qt Widgets, the
#    browser or one of our widget libraries.
#  - varnok_gui holds the main window and its dialogs but not the browser:
#    only the program and the browser's tests link varnok_web.
# Two checks keep it so:
#  - the link check walks a library's link closure at configure time and stops
#    the configure step when a forbidden target is in it (varnok_check_layers,
#    varnok_assert_no_widgets, varnok_assert_no_webengine);
#  - cmake/VarnokLayerIncludes.cmake scans sources for widget or browser
#    includes: the headless folders and the sources of every library given to
#    varnok_assert_no_widgets (at configure time, as a build step and as a CTest).

set(VARNOK_HEADLESS_LIBRARIES varnok_core varnok_storage varnok_engine varnok_services varnok_platform)
set(VARNOK_HEADLESS_FOLDERS core storage engine services platform)
# Qt modules that need a window system or bring the browser, and our own
# widget libraries.
set(VARNOK_FORBIDDEN_LINK_REGEX
    "^(Qt[56]?::(Widgets|OpenGLWidgets|MultimediaWidgets|PrintSupport|WebEngine[A-Za-z]*|WebView|Quick[A-Za-z]*|Qml)|varnok_(components|gui|web))$")
# The browser alone.
set(VARNOK_WEB_LINK_REGEX "^(Qt[56]?::(WebEngine[A-Za-z]*|WebView)|varnok_web)$")
# Qt's include folders whose headers a library without widgets must not name
# (also without the module prefix: <QMessageBox> is found in QtWidgets/).
set(VARNOK_WIDGET_INCLUDE_MODULES
    QtWidgets QtOpenGLWidgets QtMultimediaWidgets QtPrintSupport QtWebEngineWidgets QtWebEngineCore
    QtWebEngineQuick QtWebView)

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

# Fails the configure step when ATarget's link closure holds a name matching
# ARegex; the message names the target, every such name and AWhy.
function(_varnok_assert_closure ATarget ARegex AWhy)
  _varnok_link_closure(${ATarget} closure)
  list(REMOVE_ITEM closure ${ATarget})
  set(found "")
  foreach(dep IN LISTS closure)
    if(dep MATCHES "${ARegex}")
      list(APPEND found ${dep})
    endif()
  endforeach()
  if(found)
    list(JOIN found ", " names)
    message(FATAL_ERROR "${ATarget} reaches ${names} in its link closure. ${AWhy}")
  endif()
endfunction()

# The sources of ATarget as absolute paths.
function(_varnok_source_files_of ATarget AOut)
  get_target_property(sources ${ATarget} SOURCES)
  get_target_property(source_dir ${ATarget} SOURCE_DIR)
  if(NOT sources)
    set(sources "")
  endif()
  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    list(APPEND files ${path})
  endforeach()
  set(${AOut} ${files} PARENT_SCOPE)
endfunction()

# Fails the configure step when ATarget reaches Qt Widgets, the browser or one
# of our widget libraries, or when one of its sources includes a widget or
# browser header. The sources join the build step and the CTest of the
# include scan, so an include added after configuring stops the build.
function(varnok_assert_no_widgets ATarget)
  if(NOT TARGET ${ATarget})
    message(FATAL_ERROR "varnok_assert_no_widgets: no target ${ATarget}")
  endif()
  _varnok_assert_closure(${ATarget} "${VARNOK_FORBIDDEN_LINK_REGEX}"
    "${ATarget} runs without widgets: move the widget or browser code to a widget library (components/, gui/, web/).")
  _varnok_source_files_of(${ATarget} files)
  set(list_file ${CMAKE_BINARY_DIR}/layering/${ATarget}.sources)
  string(REPLACE ";" "\n" text "${files}")
  file(WRITE ${list_file}.tmp "${text}\n")
  file(COPY_FILE ${list_file}.tmp ${list_file} ONLY_IF_DIFFERENT)
  set_property(GLOBAL APPEND PROPERTY VARNOK_NO_WIDGET_SOURCES ${files})
  varnok_scan_widget_includes(FILES_FROM ${list_file})
endfunction()

# Fails the configure step when ATarget reaches the browser.
function(varnok_assert_no_webengine ATarget)
  if(NOT TARGET ${ATarget})
    message(FATAL_ERROR "varnok_assert_no_webengine: no target ${ATarget}")
  endif()
  _varnok_assert_closure(${ATarget} "${VARNOK_WEB_LINK_REGEX}"
    "Only the program and the browser's tests link the browser: move the code to web/.")
endfunction()

# Runs the include scan now (configure time) and fails the configure step on
# a hit. Arguments are those of VarnokLayerIncludes.cmake: FOLDERS <list>
# (below ROOT, recursive) or FILES_FROM <file>.
function(varnok_scan_widget_includes)
  cmake_parse_arguments(ARG "" "FILES_FROM" "FOLDERS" ${ARGN})
  set(args -DROOT=${CMAKE_SOURCE_DIR} -DQT_INCLUDE_ROOT=${VARNOK_QT_INCLUDE_ROOT})
  if(ARG_FOLDERS)
    string(REPLACE ";" "," folders "${ARG_FOLDERS}")
    list(APPEND args -DFOLDERS=${folders})
  endif()
  if(ARG_FILES_FROM)
    list(APPEND args -DFILES_FROM=${ARG_FILES_FROM})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${VARNOK_SOURCE_DIR_FOR_LAYERS}/cmake/VarnokLayerIncludes.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE text)
  if(NOT result EQUAL 0)
    # The script's own "CMake Error at …" line says nothing here.
    string(REGEX REPLACE "^CMake Error at [^\n]*\n" "" text "${text}")
    string(STRIP "${text}" text)
    message(FATAL_ERROR "${text}")
  endif()
endfunction()

# Fails the configure step when one of ALibraries (default: the headless
# libraries that exist) links a forbidden module or widget library, naming
# the library and what it reaches.
function(varnok_check_layers)
  set(libraries ${ARGN})
  if(NOT libraries)
    set(libraries ${VARNOK_HEADLESS_LIBRARIES})
  endif()
  foreach(lib IN LISTS libraries)
    if(NOT TARGET ${lib})
      continue()
    endif()
    _varnok_assert_closure(${lib} "${VARNOK_FORBIDDEN_LINK_REGEX}"
      "core, storage, engine, services and platform run without a window: move the widget or browser code to components/, gui/ or web/.")
  endforeach()
endfunction()

# Where this file lives decides where the include scan is found (the layering
# probes include this file from another project).
get_filename_component(VARNOK_SOURCE_DIR_FOR_LAYERS ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
# Qt's header root (…/include/…/qt6), for the scan's look-up of class headers.
if(NOT VARNOK_QT_INCLUDE_ROOT AND QT6_INSTALL_PREFIX AND QT6_INSTALL_HEADERS)
  set(VARNOK_QT_INCLUDE_ROOT ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS})
endif()
