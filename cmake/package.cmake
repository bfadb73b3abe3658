# Installation, and the release packages that `cmake --build build --target package` makes: on
# Linux a tarball, a .deb and an .rpm for the machine the build is for, from the Windows cross
# build a zip. Binaries are stripped.
set(NAMESORT_MAINTAINER "namesort contributors <maintainers@namesort.invalid>"
    CACHE STRING "Maintainer of the packages: a project address, not a person")
set(NAMESORT_HOMEPAGE "" CACHE STRING "The project's home page, named by the packages if set")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)
include(${CMAKE_CURRENT_LIST_DIR}/package-texts.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
namesort_day(${NAMESORT_RELEASED} "%B %Y" NAMESORT_RELEASED_MONTH)
namesort_text(doc/namesort.1.in ${docs}/namesort.1 LF)
namesort_changelogs(${docs}/changelog ${docs}/rpm-changelog)

if(WIN32)
    # One folder to unzip anywhere, with texts that a double-click opens.
    namesort_text(doc/readme-windows.txt.in ${docs}/README.txt CRLF)
    install(TARGETS namesort RUNTIME DESTINATION . COMPONENT program)
    install(FILES ${docs}/README.txt DESTINATION . COMPONENT docs)
    # Notepad before Windows 10 shows a text with LF line ends as one line.
    file(CONFIGURE OUTPUT ${docs}/LICENSE.txt CONTENT "${NAMESORT_LICENSE}" NEWLINE_STYLE CRLF)
    install(FILES ${docs}/LICENSE.txt DESTINATION . COMPONENT docs)
    namesort_notices(NOTICE.txt CRLF)
    install(FILES ${docs}/NOTICE.txt DESTINATION . COMPONENT docs)
    set(CPACK_GENERATOR ZIP)
else()
    include(GNUInstallDirs)
    find_program(NAMESORT_GZIP gzip REQUIRED)

    # The .deb's copyright file, in Debian's machine-readable form, made from LICENSE.
    string(FIND "${NAMESORT_LICENSE}" "Permission" start)
    string(SUBSTRING "${NAMESORT_LICENSE}" ${start} -1 terms)
    string(STRIP "${terms}" terms)
    string(REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REPLACE "\n" "\n " terms "${terms}")
    file(WRITE ${docs}/copyright-own
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: ${PROJECT_NAME}\n\nFiles: *\nCopyright: ${NAMESORT_COPYRIGHT_HOLDER}\n"
         "License: Expat\n ${terms}\n")
    namesort_text(doc/readme-linux.txt.in ${docs}/README LF)
    # The copyright file above, with a paragraph for each library linked into namesort.
    namesort_notices(NOTICE LF COPYRIGHT ${docs}/copyright-own)

    # gzip -n leaves the time stamp out, so that every build compresses to the same bytes.
    set(compressed)
    foreach(page ${docs}/namesort.1 ${docs}/changelog)
        get_filename_component(name ${page} NAME)
        add_custom_command(OUTPUT ${docs}/gz/${name}.gz
                           COMMAND ${CMAKE_COMMAND} -E copy ${page} ${docs}/gz/${name}
                           COMMAND ${NAMESORT_GZIP} -9nf ${docs}/gz/${name}
                           DEPENDS ${page} VERBATIM)
        list(APPEND compressed ${docs}/gz/${name}.gz)
    endforeach()
    # Built with the program, so that what `cmake --install` takes is there after any build.
    add_custom_target(namesort_docs ALL DEPENDS ${compressed})
    add_dependencies(namesort namesort_docs)

    install(TARGETS namesort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    install(FILES ${docs}/gz/namesort.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT program)
    install(FILES ${docs}/README LICENSE ${docs}/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR}
            COMPONENT docs)
    # Each system's own forms of the license and the history: only its package carries them.
    install(FILES ${docs}/copyright ${docs}/NOTICE ${docs}/gz/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES doc/lintian-overrides DESTINATION share/lintian/overrides RENAME namesort
            COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES LICENSE ${docs}/NOTICE DESTINATION share/licenses/${PROJECT_NAME} COMPONENT rpm
            EXCLUDE_FROM_ALL)

    # The packages' names for the machine the build is for; CPack's own for a native build on
    # one that cmake/machines.txt does not hold. A cross build's packages would take the
    # build machine's names there, so it must have its row.
    set(CPACK_GENERATOR TGZ DEB)
    namesort_machine("${CMAKE_SYSTEM_PROCESSOR}" machine)
    if(NOT machine_FOUND AND CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "namesort: cmake/machines.txt has no row for the processor "
                            "${CMAKE_SYSTEM_PROCESSOR} that this cross build is for: add one, "
                            "with its packages' names and its emulator")
    endif()
    if(machine_FOUND)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${machine_DEB})
        set(CPACK_RPM_PACKAGE_ARCHITECTURE ${machine_RPM})
        set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${machine_TARBALL})
    endif()
    if(machine_FOUND AND NOT machine_RPM)
        message(STATUS "namesort: no .rpm for ${CMAKE_SYSTEM_PROCESSOR}: no RPM system runs there")
    else()
        find_program(NAMESORT_RPMBUILD rpmbuild)
        if(NAMESORT_RPMBUILD)
            list(APPEND CPACK_GENERATOR RPM)
        else()
            message(STATUS "namesort: rpmbuild not found (Debian package rpm): no .rpm")
        endif()
    endif()
endif()

set(CPACK_PACKAGE_VENDOR "the namesort contributors")
set(CPACK_PACKAGE_VERSION ${NAMESORT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${NAMESORT_PACKAGE_VERSION})
set(CPACK_RPM_PACKAGE_VERSION ${NAMESORT_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ask for two names and write them back in byte order")
set(CPACK_PACKAGE_DESCRIPTION
    "namesort is a small console program. It asks for two names, one line each,\n"
    "and writes them back in ascending byte order under a heading, or says that\n"
    "the same name was entered twice. It then waits for one more word, so that a\n"
    "console window opened just for it stays readable. It can also be fed from a\n"
    "file or a pipe.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES TRUE)
# The files' times in every package are the release's day, not the build's: cpack-components.cmake
# hands this to cpack as SOURCE_DATE_EPOCH.
set(CPACK_NAMESORT_RELEASED ${NAMESORT_RELEASED})
# Each package takes the components it lists; cpack-components.cmake chooses them.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-components.cmake)
# Each kind of package made writes the paths of its files into packages-KIND.txt beside them,
# for whoever checks or collects them.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-made.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NAMESORT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_SUMMARY "Ask for two names and write them back in byte order")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_CHANGELOG_FILE ${docs}/rpm-changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/${PROJECT_NAME}/LICENSE"
                            "%license /usr/share/licenses/${PROJECT_NAME}/NOTICE")
# The system owns these folders; the package owns only what is its own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1
    /usr/share/licenses)
# rpmbuild would strip the binary again (with the build machine's strip, which fails on a cross
# build's) and link it from /usr/lib/.build-id: the .rpm holds the very bytes of the .deb.
set(CPACK_RPM_SPEC_INSTALL_POST "%{nil}")
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The build's time and host come from the changelog and a fixed name, so that every build of
# one source makes the same .rpm.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
       "%define _build_id_links none"
       "%define packager ${NAMESORT_MAINTAINER}"
       "%define source_date_epoch_from_changelog 1"
       "%define use_source_date_epoch_as_buildtime 1"
       "%define clamp_mtime_to_source_date_epoch 1"
       "%define _buildhost reproducible")

if(NAMESORT_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NAMESORT_HOMEPAGE})
    set(CPACK_RPM_PACKAGE_URL ${NAMESORT_HOMEPAGE})
endif()
include(CPack)
