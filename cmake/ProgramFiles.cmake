# Files that live beside the program: the toolbar images (drawn at build
# time by makeicons) and the user guide listed in the Help menu.
add_executable(makeicons ${CMAKE_SOURCE_DIR}/tools/makeicons.cpp)
set_target_properties(makeicons PROPERTIES AUTOMOC OFF)

set(KALMIO_BUTTON_FILES new.ico open.ico save.ico saveall.ico cut.ico copy.ico paste.ico
    histogram.ico overview.bmp zoomIn.ico zoomOut.ico)
set(KALMIO_BUTTON_OUTPUTS "")
foreach(f ${KALMIO_BUTTON_FILES})
  list(APPEND KALMIO_BUTTON_OUTPUTS ${CMAKE_BINARY_DIR}/buttons/${f})
endforeach()
add_custom_command(
  OUTPUT ${KALMIO_BUTTON_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/buttons
  COMMAND makeicons ${CMAKE_BINARY_DIR}/buttons
  DEPENDS makeicons
  COMMENT "Drawing the toolbar images")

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
