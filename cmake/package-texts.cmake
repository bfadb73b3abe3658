# Texts that the packages carry, made from what the project writes once: the READMEs from the
# marked parts of README.md, the .rpm's changelog from the .deb's, and the release's day in the
# forms that the changelogs and the man page write it.

# The part of README.md between "<!-- shared: NAME -->" and "<!-- end shared: NAME -->", as
# plain text: code blocks indented, code spans in quotes.
function(namesort_readme_part name out)
    file(READ ${PROJECT_SOURCE_DIR}/README.md markdown)
    if(NOT markdown MATCHES "<!-- shared: ${name}[^>]*-->\n(.*)\n<!-- end shared: ${name} -->")
        message(FATAL_ERROR "README.md has no part marked \"shared: ${name}\"")
    endif()
    # Split at the code fences: every other piece is the inside of a code block. The first
    # piece must not be empty, or the loop would skip it.
    string(REPLACE ";" "<semicolon>" text "\n${CMAKE_MATCH_1}")
    string(REPLACE "```" ";" pieces "${text}")
    set(text "")
    set(code FALSE)
    foreach(piece IN LISTS pieces)
        # Each piece starts with the rest of a fence's line: a code block's language, or the line
        # end after a closing fence. (REGEX REPLACE would apply ^ again after each match.)
        string(FIND "${piece}" "\n" end)
        math(EXPR start "${end} + 1")
        string(SUBSTRING "${piece}" ${start} -1 piece)
        if(code)
            string(REGEX REPLACE "\n$" "" piece "${piece}")
            string(REPLACE "\n" "\n    " piece "    ${piece}")
            string(APPEND text "${piece}\n")
            set(code FALSE)
        else()
            string(REPLACE "`" "\"" piece "${piece}")
            string(APPEND text "${piece}")
            set(code TRUE)
        endif()
    endforeach()
    string(REPLACE "<semicolon>" ";" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# namesort_readme(TEMPLATE OUTPUT LF|CRLF): TEMPLATE (in doc/) with @ABOUT@, @SESSION@,
# @RULES@, @UNIX@, @WINDOWS@ and @WASI@ replaced by those parts of README.md, and @PROJECT_VERSION@.
function(namesort_readme template output newline)
    foreach(part about session rules unix windows wasi)
        string(TOUPPER ${part} variable)
        namesort_readme_part(${part} ${variable})
    endforeach()
    file(READ ${template} text)
    string(CONFIGURE "${text}" text @ONLY)
    if(newline STREQUAL "CRLF")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    # Written only when it changes, as configure_file would.
    set(old "")
    if(EXISTS ${output})
        file(READ ${output} old)
    endif()
    if(NOT "${old}" STREQUAL "${text}")
        file(WRITE ${output} "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md ${template})
endfunction()

# namesort_release_day(FORMAT OUT): the release's day, NAMESORT_RELEASED, as string(TIMESTAMP)
# writes it in FORMAT, in UTC.
function(namesort_release_day format out)
    # Put back as it was: unset if it was, since a compiler takes an empty one for a fault.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${NAMESORT_RELEASED})
    string(TIMESTAMP day "${format}" UTC)
    if(DEFINED saved)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${out} "${day}" PARENT_SCOPE)
endfunction()

# namesort_rpm_changelog(DEBIAN_CHANGELOG OUTPUT): the same entries in the form that rpmbuild
# takes for an .rpm's %changelog.
function(namesort_rpm_changelog debian output)
    file(STRINGS ${debian} lines)
    set(rpm "")
    set(items "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^${PROJECT_NAME} \\(([^)]+)\\)")
            set(version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  \\* (.*)")
            string(APPEND items "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)")
            string(APPEND items "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.*)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            string(APPEND rpm "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} "
                              "${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}-1\n${items}\n")
            set(items "")
        endif()
    endforeach()
    string(STRIP "${rpm}" rpm)
    file(WRITE ${output} "${rpm}\n")
endfunction()

# namesort_notices(NAME LF|CRLF [COPYRIGHT FILE] [ALSO PATH]): ${docs}/NAME holds the notices of
# the code of others that the link put into namesort, and notices.txt names them
# (cmake/notices.cmake), made anew after each link; with COPYRIGHT, the .deb's copyright of
# namesort's own code, also ${docs}/copyright, with a paragraph for each; with ALSO, a copy of
# NAME there.
function(namesort_notices name newlines)
    cmake_parse_arguments(PARSE_ARGV 2 notices "" "COPYRIGHT;ALSO" "")
    set(outputs ${docs}/${name} ${docs}/notices.txt)
    set(options -DNAME=${name} -DNEWLINES=${newlines})
    if(notices_COPYRIGHT)
        list(APPEND outputs ${docs}/copyright)
        list(APPEND options -DCOPYRIGHT=${notices_COPYRIGHT})
    endif()
    set(copy "")
    if(notices_ALSO)
        list(APPEND outputs ${notices_ALSO})
        set(copy COMMAND ${CMAKE_COMMAND} -E copy ${docs}/${name} ${notices_ALSO})
    endif()
    set(dir ${PROJECT_SOURCE_DIR}/doc/notices)
    file(GLOB notices CONFIGURE_DEPENDS ${dir}/*)
    add_custom_command(OUTPUT ${outputs}
                       COMMAND ${CMAKE_COMMAND} -DMAP=${NAMESORT_LINK_MAP} -DNOTICES=${dir}
                               -DOUT=${docs} ${options}
                               -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/notices.cmake
                       ${copy}
                       DEPENDS namesort ${notices} ${notices_COPYRIGHT}
                               ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/notices.cmake
                       VERBATIM)
    add_custom_target(namesort_notices ALL DEPENDS ${outputs})
endfunction()
