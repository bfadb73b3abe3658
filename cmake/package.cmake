# Installation, and the release packages that `cmake --build build --target package` makes: a
# tarball and a .deb on Linux, a zip from the Windows cross build. Binaries are stripped.
set(NAMESORT_MAINTAINER "namesort contributors <maintainers@namesort.invalid>"
    CACHE STRING "Maintainer of the .deb: a project address, not a person")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
    # One folder to unzip anywhere, with texts that a double-click opens.
    install(TARGETS namesort RUNTIME DESTINATION . COMPONENT program)
    install(FILES README.md DESTINATION . RENAME README.txt COMPONENT docs)
    install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT docs)
    set(CPACK_GENERATOR ZIP)
else()
    include(GNUInstallDirs)
    find_program(NAMESORT_GZIP gzip REQUIRED)
    set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)

    # The .deb's copyright file, in Debian's machine-readable form, made from LICENSE.
    file(READ LICENSE license)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" notice "${license}")
    set(holder ${CMAKE_MATCH_1})
    string(FIND "${license}" "Permission" start)
    string(SUBSTRING "${license}" ${start} -1 terms)
    string(STRIP "${terms}" terms)
    string(REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REPLACE "\n" "\n " terms "${terms}")
    file(WRITE ${docs}/copyright
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: ${PROJECT_NAME}\n\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n"
         " ${terms}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
    configure_file(doc/changelog.in ${docs}/changelog @ONLY)

    # gzip -n leaves the time stamp out, so that every build compresses to the same bytes.
    set(compressed)
    foreach(page ${CMAKE_CURRENT_SOURCE_DIR}/doc/namesort.1 ${docs}/changelog)
        get_filename_component(name ${page} NAME)
        add_custom_command(OUTPUT ${docs}/gz/${name}.gz
                           COMMAND ${CMAKE_COMMAND} -E copy ${page} ${docs}/gz/${name}
                           COMMAND ${NAMESORT_GZIP} -9nf ${docs}/gz/${name}
                           DEPENDS ${page} VERBATIM)
        list(APPEND compressed ${docs}/gz/${name}.gz)
    endforeach()
    add_custom_target(namesort_docs ALL DEPENDS ${compressed})

    install(TARGETS namesort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    install(FILES ${docs}/gz/namesort.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT program)
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
    # Only the .deb carries these: Debian's own forms of the license and the history.
    install(FILES ${docs}/copyright ${docs}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
            COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES doc/lintian-overrides DESTINATION share/lintian/overrides RENAME namesort
            COMPONENT debian EXCLUDE_FROM_ALL)
    set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_PACKAGE_VENDOR "the namesort contributors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ask for two names and write them back in byte order")
set(CPACK_PACKAGE_DESCRIPTION
    "namesort is a small console program. It asks for two names, one line each,\n"
    "and writes them back in ascending byte order under a heading, or says that\n"
    "the same name was entered twice. It then waits for one more word, so that a\n"
    "console window opened just for it stays readable. It can also be fed from a\n"
    "file or a pipe.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES TRUE)
# Each package takes the components it lists; cpack-components.cmake chooses them.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-components.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NAMESORT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
