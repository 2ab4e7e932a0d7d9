# Run by CPack while it fills the package: adds the copyright file and the
# compressed changelog that Debian requires under /usr/share/doc/<package>/.
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# CPack runs this with its own prefix in CPACK_PACKAGING_INSTALL_PREFIX and
# the package's staging folder in DESTDIR.
set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT prefix)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
endif()
set(doc "${prefix}/share/doc/kovra-launcher")
if(DEFINED ENV{DESTDIR})
  set(doc "$ENV{DESTDIR}${doc}")
endif()
file(MAKE_DIRECTORY "${doc}")
file(COPY "${source}/data/debian/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9n -c "${source}/data/debian/changelog"
                OUTPUT_FILE "${doc}/changelog.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed")
endif()
file(CHMOD "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
