# Run by CPack on its staging folder before the Debian package is made:
# Debian keeps manual pages and the changelog compressed with gzip -9n (no
# name or time stamp inside, so the same build gives the same package).
file(GLOB_RECURSE quarvel_pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man1/quarvel.1")
file(GLOB_RECURSE quarvel_copyright "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/quarvel/copyright")
list(LENGTH quarvel_pages page_count)
list(LENGTH quarvel_copyright copyright_count)
if(NOT page_count EQUAL 1 OR NOT copyright_count EQUAL 1)
  message(FATAL_ERROR "The staged package has no single manual page and copyright file")
endif()
get_filename_component(quarvel_docdir "${quarvel_copyright}" DIRECTORY)
file(COPY_FILE "${CPACK_QUARVEL_CHANGELOG}" "${quarvel_docdir}/changelog")
foreach(file IN ITEMS "${quarvel_pages}" "${quarvel_docdir}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
