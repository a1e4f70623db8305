# What `cmake --install` lays out: the program, its desktop entry, its icons,
# its AppStream metadata, its manual page and its licence, all named after the
# one application id. The tests and the probe are never installed.

include(GNUInstallDirs)

# The application id and the version come from the one place that defines
# each, so the installed names cannot drift from what the program says.
file(STRINGS ${PROJECT_SOURCE_DIR}/Apps/QuarvelApp/App/QuarvelApp.h quarvel_id_line
  REGEX "applicationId = \"[^\"]+\"")
string(REGEX MATCH "\"([^\"]+)\"" quarvel_id_match "${quarvel_id_line}")
set(QUARVEL_APPLICATION_ID "${CMAKE_MATCH_1}")
file(STRINGS ${PROJECT_SOURCE_DIR}/Sources/QuarvelCore/QuarvelVersion.h quarvel_version_line
  REGEX "std::string_view display = ")
string(REGEX MATCH "\"([^\"]+)\"" quarvel_version_match "${quarvel_version_line}")
set(QUARVEL_DISPLAY_VERSION "${CMAKE_MATCH_1}")
if(NOT QUARVEL_APPLICATION_ID OR NOT QUARVEL_DISPLAY_VERSION)
  message(FATAL_ERROR "The application id or the display version could not be read")
endif()

set(quarvel_data ${PROJECT_SOURCE_DIR}/Apps/QuarvelApp/Data)
set(quarvel_generated ${PROJECT_BINARY_DIR}/InstalledData)
set(quarvel_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quarvel)

configure_file(${quarvel_data}/quarvel.desktop.in ${quarvel_generated}/${QUARVEL_APPLICATION_ID}.desktop @ONLY)
configure_file(${quarvel_data}/quarvel.metainfo.xml.in
  ${quarvel_generated}/${QUARVEL_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(${quarvel_data}/quarvel.1.in ${quarvel_generated}/quarvel.1 @ONLY)

# The bitmap icons are drawn from the one SVG at build time.
find_program(QUARVEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(quarvel_icon_sizes 16 22 24 32 48 64 128 256 512)
set(quarvel_icon_files)
foreach(size IN LISTS quarvel_icon_sizes)
  set(quarvel_png ${quarvel_generated}/icons/${size}x${size}/${QUARVEL_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${quarvel_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${quarvel_generated}/icons/${size}x${size}
    COMMAND ${QUARVEL_RSVG_CONVERT} --width ${size} --height ${size} --output ${quarvel_png}
            ${quarvel_data}/quarvel.svg
    DEPENDS ${quarvel_data}/quarvel.svg
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND quarvel_icon_files ${quarvel_png})
  install(FILES ${quarvel_png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quarvel-data ALL DEPENDS ${quarvel_icon_files})

install(TARGETS quarvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${quarvel_generated}/${QUARVEL_APPLICATION_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${quarvel_data}/quarvel.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
  RENAME ${QUARVEL_APPLICATION_ID}.svg)
install(FILES ${quarvel_generated}/${QUARVEL_APPLICATION_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${quarvel_generated}/quarvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${quarvel_data}/copyright DESTINATION ${quarvel_docdir})
