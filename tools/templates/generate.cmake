# Makes the program's generated pages from their one-file sources (see the
# note at the top of each source):
#   the eight detail-page templates from detail.html.in,
#   the overview's own page, light and dark, from news_unavailable.html.in.
#   cmake -DSOURCE_DIR=<this folder> -DLOGO=<the program's icon, SVG>
#         -DOUTPUT_DIR=<templates folder> -P generate.cmake
# The detail pages are byte for byte what the program has always shipped;
# the test DetailTemplateSource compares them.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LOGO OR NOT OUTPUT_DIR)
  message(FATAL_ERROR "generate.cmake: SOURCE_DIR, LOGO and OUTPUT_DIR are required")
endif()

# Replaces every @name@ of ACOLOURS (name, light, dark, ...) in the variable
# APAGE with the value of AAPPEARANCE.
function(fill_colours APAGE AAPPEARANCE)
  set(page "${${APAGE}}")
  list(LENGTH ARGN count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR light_at "${i} + 1")
    math(EXPR dark_at "${i} + 2")
    list(GET ARGN ${i} name)
    if(AAPPEARANCE STREQUAL "light")
      list(GET ARGN ${light_at} value)
    else()
      list(GET ARGN ${dark_at} value)
    endif()
    string(REPLACE "@${name}@" "${value}" page "${page}")
  endforeach()
  string(REPLACE "@APPEARANCE@" "${AAPPEARANCE}" page "${page}")
  set(${APAGE} "${page}" PARENT_SCOPE)
endfunction()

# Reads a source without its note.
function(read_source AFILE AOUT)
  file(READ "${AFILE}" text)
  string(REGEX REPLACE "@@source@@[^\n]*\n" "" text "${text}")
  set(${AOUT} "${text}" PARENT_SCOPE)
endfunction()

# Writes APAGE as ANAME.html once no placeholder is left.
function(write_page ANAME APAGE)
  if(APAGE MATCHES "@[a-zA-Z_]+@")
    message(FATAL_ERROR "generate.cmake: ${CMAKE_MATCH_0} is not known (${ANAME})")
  endif()
  file(WRITE "${OUTPUT_DIR}/${ANAME}.html" "${APAGE}")
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")

# --- the detail pages --------------------------------------------------------
set(detail_colours
  page_background    "#f3f4f6" "#15181c"
  text               "#1c2229" "#e4e8ec"
  note_background    "#fff7df" "#372f18"
  note_border        "#e9c46a" "#8c7025"
  note_text          "#5a4300" "#f2dc9c"
  link               "#0b5cab" "#7bb8ff"
  card_background    "#ffffff" "#1f242a"
  rule               "#e1e5ea" "#333a43"
  price              "#0b6e3a" "#6fd69a"
  photo_background   "#e8ebef" "#262c33"
  muted_text         "#5b6673" "#9aa5b1"
  feature_background "#eef2f7" "#2a313a"
  feature_text       "#243140" "#dbe3ec")

read_source("${SOURCE_DIR}/detail.html.in" template)
foreach(layout 0 1)
  foreach(parked "" "p")
    foreach(appearance light dark)
      set(page "${template}")
      if(layout STREQUAL "0")
        set(kept engine)
        set(dropped trailer)
        set(kind "vehicles with an engine and the sale service")
      else()
        set(kept trailer)
        set(dropped engine)
        set(kind "trailers and semi-trailers")
      endif()
      string(REGEX REPLACE "@@${dropped}@@[^\n]*\n" "" page "${page}")
      string(REPLACE "@@${kept}@@" "" page "${page}")
      if(parked STREQUAL "p")
        string(REPLACE "@P@" "P" page "${page}")
        string(REPLACE "@PARKED_KIND@" ", parking place" page "${page}")
      else()
        string(REPLACE "@P@" "" page "${page}")
        string(REPLACE "@PARKED_KIND@" "" page "${page}")
      endif()
      string(REPLACE "@KIND@" "${kind}" page "${page}")
      fill_colours(page ${appearance} ${detail_colours})
      set(name "${layout}${parked}")
      if(appearance STREQUAL "dark")
        string(APPEND name "_dark")
      endif()
      write_page(${name} "${page}")
    endforeach()
  endforeach()
endforeach()

# --- the overview's own page ---------------------------------------------------
# The colours of the program's own pages (those of pause.html).
set(own_colours
  page_background "#f2f4f7" "#15181c"
  text            "#1f2933" "#e4e8ec"
  muted_text      "#52606d" "#9aa5b1")

# The icon drawn in the page: its file without the XML declaration and the
# comments, 96 pixels wide, hidden from screen readers.
file(READ "${LOGO}" logo)
string(REGEX REPLACE "<\\?xml[^>]*>\n" "" logo "${logo}")
string(REGEX REPLACE "[ ]*<!--[^>]*-->\n" "" logo "${logo}")
string(REPLACE "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\""
               "<svg class=\"logo\" xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" aria-hidden=\"true\""
               logo "${logo}")
string(STRIP "${logo}" logo)
if(NOT logo MATCHES "^<svg class=\"logo\"")
  message(FATAL_ERROR "generate.cmake: ${LOGO} does not begin as the program's icon does")
endif()

read_source("${SOURCE_DIR}/news_unavailable.html.in" template)
string(REPLACE "@LOGO@" "${logo}" template "${template}")
foreach(appearance light dark)
  set(page "${template}")
  fill_colours(page ${appearance} ${own_colours})
  set(name news_unavailable)
  if(appearance STREQUAL "dark")
    string(APPEND name "_dark")
  endif()
  write_page(${name} "${page}")
endforeach()
