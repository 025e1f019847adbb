# Source placement by folder, so that adding a file never needs a CMake edit:
#   src/gui/**                    shared widgets and Qt-side services -> fabricor_gui
#   src/<subsystem>/ui/**         a subsystem's windows and Qt services -> fabricor_gui
#   src/app/main.cpp              program entry                         -> fabricor
#   everything else under src/                                          -> fabricor_core (no Qt)
function(fabricor_split_sources root core_var gui_var)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/*.cpp")
  set(core "")
  set(gui "")
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${root}" "${f}")
    if(rel STREQUAL "app/main.cpp")
      continue()
    elseif(rel MATCHES "^gui/" OR rel MATCHES "^[^/]+/ui/")
      list(APPEND gui "${f}")
    else()
      list(APPEND core "${f}")
    endif()
  endforeach()
  set(${core_var} "${core}" PARENT_SCOPE)
  set(${gui_var} "${gui}" PARENT_SCOPE)
endfunction()

# Turns a UTF-8 text file into a C++ source defining one string_view.
function(fabricor_embed_text input output symbol)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    COMMENT "Embedding ${input}")
endfunction()
