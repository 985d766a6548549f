# Makes the eight detail-page templates from detail.html.in (see its note).
#   cmake -DSOURCE=<detail.html.in> -DOUTPUT_DIR=<templates folder> -P generate.cmake
# The output is byte for byte what the program has always shipped; the test
# DetailTemplateSource compares it.

if(NOT SOURCE OR NOT OUTPUT_DIR)
  message(FATAL_ERROR "generate.cmake: SOURCE and OUTPUT_DIR are required")
endif()

# The appearance's colours: name, light, dark.
set(colours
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

file(READ "${SOURCE}" template)
# The source's own note.
string(REGEX REPLACE "@@source@@[^\n]*\n" "" template "${template}")

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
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
      string(REPLACE "@APPEARANCE@" "${appearance}" page "${page}")
      list(LENGTH colours count)
      math(EXPR last "${count} - 1")
      foreach(i RANGE 0 ${last} 3)
        math(EXPR light_at "${i} + 1")
        math(EXPR dark_at "${i} + 2")
        list(GET colours ${i} name)
        if(appearance STREQUAL "light")
          list(GET colours ${light_at} value)
        else()
          list(GET colours ${dark_at} value)
        endif()
        string(REPLACE "@${name}@" "${value}" page "${page}")
      endforeach()
      if(page MATCHES "@[a-zA-Z_]+@")
        message(FATAL_ERROR "generate.cmake: ${CMAKE_MATCH_0} is not known")
      endif()
      set(name "${layout}${parked}")
      if(appearance STREQUAL "dark")
        string(APPEND name "_dark")
      endif()
      file(WRITE "${OUTPUT_DIR}/${name}.html" "${page}")
    endforeach()
  endforeach()
endforeach()
