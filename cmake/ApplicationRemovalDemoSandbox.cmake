# A local test build gets the app-removal sandbox its switches point at: the
# marker that holds the token exactly (no newline, mode 0600) and a few
# installations to move: desktop entries, an AppImage and a bundle. Files
# already there are left as they are.
if(QuarvelLocalValidation AND NOT "${QuarvelApplicationRemovalDemoRoot}" STREQUAL ""
   AND NOT "${QuarvelApplicationRemovalDemoToken}" STREQUAL "")
  set(root "${QuarvelApplicationRemovalDemoRoot}")
  set(marker "${root}/.quarvel-app-removal-demo")
  file(MAKE_DIRECTORY "${root}")
  file(WRITE "${marker}" "${QuarvelApplicationRemovalDemoToken}")
  file(CHMOD "${marker}" PERMISSIONS OWNER_READ OWNER_WRITE)

  set(entries
    "sample-notes.desktop|[Desktop Entry]\nType=Application\nName=Sample Notes\nName[es]=Notas de ejemplo\nExec=sample-notes %F\nX-AppImage-Version=1.4.0\n"
    "sample-viewer.desktop|[Desktop Entry]\nType=Application\nName=Sample Viewer\nName[es]=Visor de ejemplo\nExec=sample-viewer\nX-AppImage-Version=3.0\n"
    "Sample Viewer.app/Contents/Info.plist|<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Sample Viewer</string><key>CFBundleIdentifier</key><string>sample-viewer</string><key>CFBundleShortVersionString</key><string>2.1</string></dict></plist>\n"
    "Sample Viewer.app/Contents/MacOS/sample-viewer|sandbox program\n")
  foreach(pair IN LISTS entries)
    string(REGEX MATCH "^[^|]+" name "${pair}")
    string(REGEX REPLACE "^[^|]+\\|" "" content "${pair}")
    if(NOT EXISTS "${root}/${name}")
      get_filename_component(folder "${root}/${name}" DIRECTORY)
      file(MAKE_DIRECTORY "${folder}")
      file(WRITE "${root}/${name}" "${content}")
    endif()
  endforeach()
  # An AppImage is an ELF file with "AI" and its type at offset 8.
  set(appimage "${root}/SampleTool.AppImage")
  if(NOT EXISTS "${appimage}")
    string(ASCII 127 69 76 70 2 1 1 1 65 73 2 header)
    file(WRITE "${appimage}" "${header} sandbox AppImage\n")
  endif()
  file(CHMOD_RECURSE "${root}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  file(CHMOD "${root}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(CHMOD "${appimage}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
