# Files that live beside the program: the toolbar and picture-button
# images (drawn at build time by makeicons) and the user guide listed in
# the Help menu. The test programs, in tests/, find the images beside them
# as the program does.
add_executable(makeicons ${CMAKE_SOURCE_DIR}/tools/makeicons.cpp)
set_target_properties(makeicons PROPERTIES AUTOMOC OFF)

set(KALMIO_BUTTON_FILES new.ico open.ico save.ico saveall.ico cut.ico copy.ico paste.ico
    histogram.ico overview.bmp zoomIn.ico zoomOut.ico play.ico stop.ico repeat.ico)
set(KALMIO_BUTTON_OUTPUTS "")
foreach(dir ${CMAKE_BINARY_DIR}/buttons ${CMAKE_BINARY_DIR}/tests/buttons)
  set(outputs "")
  foreach(f ${KALMIO_BUTTON_FILES})
    list(APPEND outputs ${dir}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND makeicons ${dir}
    DEPENDS makeicons
    COMMENT "Drawing the button images in ${dir}")
  list(APPEND KALMIO_BUTTON_OUTPUTS ${outputs})
endforeach()

set(KALMIO_GUIDE_SRC "${CMAKE_SOURCE_DIR}/docs/Kalmio Guide.html")
set(KALMIO_GUIDE_OUT "${CMAKE_BINARY_DIR}/Kalmio Guide.html")
set(KALMIO_PROGRAM_FILES ${KALMIO_BUTTON_OUTPUTS})
if(EXISTS "${KALMIO_GUIDE_SRC}")
  add_custom_command(
    OUTPUT "${KALMIO_GUIDE_OUT}"
    COMMAND ${CMAKE_COMMAND} -E copy "${KALMIO_GUIDE_SRC}" "${KALMIO_GUIDE_OUT}"
    DEPENDS "${KALMIO_GUIDE_SRC}"
    COMMENT "Copying the user guide")
  list(APPEND KALMIO_PROGRAM_FILES "${KALMIO_GUIDE_OUT}")
endif()
add_custom_target(kalmio_program_files ALL DEPENDS ${KALMIO_PROGRAM_FILES})
add_dependencies(kalmio kalmio_program_files)
