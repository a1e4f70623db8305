# The app's switches are fixed when it is built: these cache options are
# written into an Info.plist that is compiled into the app and the probe, and
# neither reads anything of the kind from the environment or from a file at
# run time.

set(QuarvelLocalValidation OFF CACHE BOOL
  "Local test build: title suffix, build line, separate folders, test sandboxes")
set(QuarvelDirectCleanupEnabled ON CACHE BOOL "Offer personal-folder Trash review")
set(QuarvelPersonalTrashEnabled OFF CACHE BOOL
  "Offer personal-folder Trash review in a local test build")
set(QuarvelCodexProjectCleanupEnabled ON CACHE BOOL "Open Codex project clean-up")
set(quarvel_info_plist_texts
  QuarvelStorageDemoRoot QuarvelStorageDemoToken
  QuarvelTrashDemoRoot QuarvelTrashDemoToken
  QuarvelApplicationRemovalDemoRoot QuarvelApplicationRemovalDemoToken
  QuarvelCodexCategoryDemoRoot)
foreach(key IN LISTS quarvel_info_plist_texts)
  set(${key} "" CACHE STRING "Info.plist text ${key}; empty leaves the key out")
endforeach()

# The bundle version comes from the one place that defines it.
file(STRINGS ${PROJECT_SOURCE_DIR}/Sources/QuarvelCore/QuarvelVersion.h version_lines
  REGEX "std::string_view (display|build) = ")
foreach(line IN LISTS version_lines)
  if(line MATCHES "(display|build) = \"([^\"]*)\"")
    set(quarvel_version_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()

function(quarvel_plist_escape out value)
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(entries "")
foreach(pair "CFBundleName=Quarvel"
             "CFBundleShortVersionString=${quarvel_version_display}"
             "CFBundleVersion=${quarvel_version_build}")
  string(REGEX MATCH "^[^=]+" key "${pair}")
  string(REGEX REPLACE "^[^=]+=" "" value "${pair}")
  quarvel_plist_escape(value "${value}")
  string(APPEND entries "\t<key>${key}</key>\n\t<string>${value}</string>\n")
endforeach()
foreach(key QuarvelLocalValidation QuarvelDirectCleanupEnabled QuarvelPersonalTrashEnabled
            QuarvelCodexProjectCleanupEnabled)
  if(${key})
    string(APPEND entries "\t<key>${key}</key>\n\t<true/>\n")
  else()
    string(APPEND entries "\t<key>${key}</key>\n\t<false/>\n")
  endif()
endforeach()
foreach(key IN LISTS quarvel_info_plist_texts)
  if(NOT "${${key}}" STREQUAL "")
    quarvel_plist_escape(value "${${key}}")
    string(APPEND entries "\t<key>${key}</key>\n\t<string>${value}</string>\n")
  endif()
endforeach()
set(QUARVEL_INFO_PLIST_ENTRIES "${entries}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/Info.plist.in
  ${CMAKE_CURRENT_BINARY_DIR}/Info.plist @ONLY)

# The bytes go into a generated source file, so the binary carries them.
file(READ ${CMAKE_CURRENT_BINARY_DIR}/Info.plist info_plist_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," info_plist_bytes "${info_plist_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
  info_plist_bytes "${info_plist_bytes}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedInfoPlist.cpp CONTENT
"// Generated from Info.plist by CMake; do not edit.
#include \"QuarvelAppInfo/EmbeddedInfoPlist.h\"

namespace quarvel {
namespace {
constexpr unsigned char bytes[] = {
  @info_plist_bytes@
};
}  // namespace

std::string_view embeddedInfoPlist() {
  return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

}  // namespace quarvel
" @ONLY)
