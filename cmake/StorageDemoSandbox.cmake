# A local test build gets the storage sandbox its switches point at: the
# marker that holds the token exactly (no newline, mode 0600), and a small
# home with one cache of each allow-listed kind to clean. Files already there
# are left as they are.
if(QuarvelLocalValidation AND NOT "${QuarvelStorageDemoRoot}" STREQUAL ""
   AND NOT "${QuarvelStorageDemoToken}" STREQUAL "")
  set(root "${QuarvelStorageDemoRoot}")
  set(marker "${root}/.quarvel-storage-demo")
  file(MAKE_DIRECTORY "${root}")
  file(WRITE "${marker}" "${QuarvelStorageDemoToken}")
  file(CHMOD "${marker}" PERMISSIONS OWNER_READ OWNER_WRITE)
  set(home "${root}/Home")
  foreach(file
      ".cache/pip/http/a/b/cached-response"
      ".cache/pip/wheels/ab/cd/example-1.0-py3-none-any.whl"
      ".cache/google-chrome/Default/Cache/Cache_Data/data_0"
      ".cache/BraveSoftware/Brave-Browser/Profile 1/Code Cache/js/index"
      ".gradle/caches/build-cache-1/0123456789abcdef0123456789abcdef"
      ".gradle/caches/8.5/generated-gradle-jars/gradle-api-8.5.jar")
    if(NOT EXISTS "${home}/${file}")
      get_filename_component(folder "${home}/${file}" DIRECTORY)
      file(MAKE_DIRECTORY "${folder}")
      file(WRITE "${home}/${file}" "sandbox cache file\n")
    endif()
  endforeach()
  file(CHMOD_RECURSE "${home}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
