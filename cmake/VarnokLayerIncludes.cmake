# cmake -DROOT=<source dir> [-DFOLDERS="core,storage"] [-DFILES_FROM=<list file>]
#       [-DQT_INCLUDE_ROOT=<qt6 include dir>] [-DSTAMP=<file>] -P VarnokLayerIncludes.cmake
# Fails when a source includes a Qt Widgets or Qt WebEngine header (see
# VarnokLayers.cmake). It scans the FOLDERS below ROOT with their subfolders
# (default: the headless folders) and, with FILES_FROM, the files that list
# names one per line (the sources of a library without widgets; the folders
# are then only scanned when FOLDERS is given as well). With QT_INCLUDE_ROOT
# a class header without its module prefix (<QMessageBox>) is looked up in
# the widget and browser modules' folders too. Writes STAMP when all is clean.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/VarnokLayers.cmake)
if(NOT FOLDERS AND NOT FILES_FROM)
  set(FOLDERS ${VARNOK_HEADLESS_FOLDERS})
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt(Widgets|OpenGLWidgets|MultimediaWidgets|PrintSupport|WebEngine[A-Za-z]*|WebView)/|Q(Widget|MainWindow|Dialog|Application|WebEngine[A-Za-z]*)[>\"])")
# Any include of a bare Qt class header, for the look-up in the module folders.
set(class_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9]+)[>\"]")

set(sources "")
foreach(folder IN LISTS FOLDERS)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE folder_sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.inc")
  list(APPEND sources ${folder_sources})
endforeach()
if(FILES_FROM)
  file(STRINGS "${FILES_FROM}" listed)
  list(APPEND sources ${listed})
endif()
list(REMOVE_DUPLICATES sources)

set(found "")
foreach(source IN LISTS sources)
  if(NOT EXISTS "${source}")
    continue()
  endif()
  file(RELATIVE_PATH rel "${ROOT}" "${source}")
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    set(hit FALSE)
    if(line MATCHES "${pattern}")
      set(hit TRUE)
    elseif(QT_INCLUDE_ROOT AND line MATCHES "${class_pattern}")
      set(header "${CMAKE_MATCH_1}")
      foreach(module IN LISTS VARNOK_WIDGET_INCLUDE_MODULES)
        if(EXISTS "${QT_INCLUDE_ROOT}/${module}/${header}")
          set(hit TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(hit)
      string(STRIP "${line}" line)
      list(APPEND found "${rel}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Widget or browser includes in a library that runs without widgets:\n  ${text}")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "clean\n")
endif()
