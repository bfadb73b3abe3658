# Texts that the packages carry, made from what the project writes once: the READMEs and the
# man page from the marked parts of the documents, the changelogs from CHANGELOG.md, and the
# release's day in the forms that the changelogs and the man page write it.

# The texts that the packages and the man page share with the documents, each written once:
# a document's part between "<!-- part: NAME -->" and "<!-- end part -->". The README holds
# what namesort is and a session; doc/behaviour.md the rules and each system's differences.
set(namesort_part_sources ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/behaviour.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${namesort_part_sources})

# namesort_part(NAME OUT): the part NAME as it is written (Markdown).
function(namesort_part name out)
    foreach(source IN LISTS namesort_part_sources)
        file(READ ${source} markdown)
        if(markdown MATCHES "<!-- part: ${name} -->\n([^<]*(<[^!][^<]*)*)<!-- end part -->")
            string(REGEX REPLACE "\n+$" "" text "${CMAKE_MATCH_1}")
            # A code block left open would take the rest of the part for code.
            string(REGEX MATCHALL "(^|\n)```" fences "${text}")
            list(LENGTH fences count)
            math(EXPR open "${count} % 2")
            if(open)
                string(FIND "${markdown}" "${text}" start)
                string(FIND "${text}" "```" last REVERSE)
                math(EXPR before "${start} + ${last}")
                string(SUBSTRING "${markdown}" 0 ${before} head)
                string(REGEX MATCHALL "\n" lines "${head}")
                list(LENGTH lines line)
                math(EXPR line "${line} + 1")
                message(FATAL_ERROR "${source}:${line}: a code block that the part \"${name}\" "
                                    "does not close")
            endif()
            set(${out} "${text}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no document has a part marked \"part: ${name}\" "
                        "(${namesort_part_sources})")
endfunction()

# namesort_blocks(TEXT OUT): TEXT split at its code fences into a list whose items alternate
# between prose and the inside of a code block, prose first (the caller reads them with
# foreach(... IN LISTS), which keeps empty items). Semicolons are kept as
# "<semicolon>", and brackets (inside which a list does not split) as "<open>" and "<close>",
# for the caller to put back.
function(namesort_blocks text out)
    string(REPLACE ";" "<semicolon>" text "\n${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(REPLACE "```" ";" pieces "${text}")
    set(blocks "")
    foreach(piece IN LISTS pieces)
        # Each piece starts with the rest of a fence's line: a code block's language, or the
        # line end after a closing fence. (REGEX REPLACE would apply ^ again after each match.)
        string(FIND "${piece}" "\n" end)
        math(EXPR start "${end} + 1")
        string(SUBSTRING "${piece}" ${start} -1 piece)
        string(REGEX REPLACE "\n$" "" piece "${piece}")
        string(REPLACE "\n" "<newline>" piece "${piece}")
        # Each behind a mark, since a list drops a first item that is empty.
        list(APPEND blocks "|${piece}")
    endforeach()
    list(TRANSFORM blocks REPLACE "^[|]" "")
    set(${out} "${blocks}" PARENT_SCOPE)
endfunction()

# namesort_plain(NAME OUT): the part NAME as plain text: code blocks indented, code spans in
# quotes.
function(namesort_plain name out)
    namesort_part(${name} markdown)
    namesort_blocks("${markdown}" blocks)
    set(text "")
    set(code FALSE)
    foreach(block IN LISTS blocks)
        string(REPLACE "<newline>" "\n" block "${block}")
        if(code)
            string(REPLACE "\n" "\n    " block "    ${block}")
            string(APPEND text "\n${block}\n")
            set(code FALSE)
        else()
            string(REPLACE "`" "\"" block "${block}")
            string(APPEND text "${block}")
            set(code TRUE)
        endif()
    endforeach()
    string(REPLACE "<semicolon>" ";" text "${text}")
    string(REPLACE "<open>" "[" text "${text}")
    string(REPLACE "<close>" "]" text "${text}")
    string(REGEX REPLACE "^\n+" "" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# namesort_troff(NAME OUT): the part NAME as the man page's text, as cmark writes CommonMark in
# troff, with the line of a code block that starts with a dot or a quote made text too (cmark
# 0.30 leaves it a request: `.so FILE` would put FILE in the page), a code block in the page's
# own font (groff 1.23 has no font C at a terminal, and warns), and code spans in bold, which a
# terminal shows, where it shows a constant-width font as any other.
find_program(NAMESORT_CMARK cmark)
find_program(NAMESORT_SED sed)
function(namesort_troff name out)
    if(NOT NAMESORT_CMARK OR NOT NAMESORT_SED)
        message(FATAL_ERROR "namesort: the man page is made by cmark and sed (Debian packages "
                            "cmark and sed), and this machine lacks one")
    endif()
    namesort_part(${name} markdown)
    set(part ${CMAKE_BINARY_DIR}/doc/parts/${name}.md)
    file(WRITE ${part} "${markdown}\n")
    execute_process(COMMAND ${NAMESORT_CMARK} -t man ${part}
                    COMMAND ${NAMESORT_SED} -e [=[/^\\f\[C\]$/,/^\\f\[\]$/s/^[.']/\\\&&/]=]
                            -e [=[s/\\f\[C\]\(.\)/\\fB\1/g]=]
                            -e [=[/^\\f\[C\]$/d]=] -e [=[/^\\f\[\]$/d]=]
                    OUTPUT_VARIABLE troff COMMAND_ERROR_IS_FATAL ANY)
    # The page's own headings start each section's first paragraph.
    string(REGEX REPLACE "^[.]PP\n" "" troff "${troff}")
    string(REGEX REPLACE "\n+$" "" troff "${troff}")
    set(${out} "${troff}" PARENT_SCOPE)
endfunction()

# The parts that a template names as @NAME@ (plain text) or @NAME_MAN@ (the man page's).
set(namesort_parts about session rules status unix windows wine wasi)

# namesort_text(TEMPLATE OUTPUT LF|CRLF): TEMPLATE (in doc/) with each @PART@ and @PART_MAN@
# replaced by that part, and with the variables that configure_file would replace.
function(namesort_text template output newline)
    file(READ ${template} text)
    foreach(part IN LISTS namesort_parts)
        string(TOUPPER ${part} variable)
        namesort_plain(${part} ${variable})
        if(text MATCHES "@${variable}_MAN@")
            namesort_troff(${part} ${variable}_MAN)
        endif()
    endforeach()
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
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
endfunction()

# namesort_day(SECONDS FORMAT OUT): the day SECONDS after 1970 as string(TIMESTAMP) writes it in
# FORMAT, in UTC.
function(namesort_day seconds format out)
    # Put back as it was: unset if it was, since a compiler takes an empty one for a fault.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP day "${format}" UTC)
    if(DEFINED saved)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${out} "${day}" PARENT_SCOPE)
endfunction()

# namesort_wrapped(TEXT WIDTH INDENT OUT): TEXT's words in lines of at most WIDTH columns,
# each after the first behind INDENT.
function(namesort_wrapped text width indent out)
    string(REGEX REPLACE "[ \n]+" ";" words "${text}")
    set(wrapped "")
    set(line "")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line STREQUAL "")
            set(line "${word}")
        elseif(length GREATER width)
            string(APPEND wrapped "${line}\n${indent}")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${out} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

# namesort_changelogs(DEBIAN RPM): the .deb's changelog and the .rpm's %changelog, made from
# each release's items in CHANGELOG.md, and from its unreleased items in a development build
# (cmake/version.cmake), whatever their groups.
function(namesort_changelogs debian rpm)
    file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md markdown)
    # Kept from CMake's lists, which split at a semicolon and not inside brackets.
    foreach(kept IN ITEMS semicolon open close)
        set(mark_${kept} "<namesort-${kept}>")
    endforeach()
    string(REPLACE ";" "${mark_semicolon}" markdown "${markdown}")
    string(REPLACE "[" "${mark_open}" markdown "${markdown}")
    string(REPLACE "]" "${mark_close}" markdown "${markdown}")
    string(REPLACE "\n## " ";" sections "${markdown}")
    list(POP_FRONT sections)
    set(deb "")
    set(rpm_text "")
    foreach(section IN LISTS sections)
        if(section MATCHES "^Unreleased\n" AND NAMESORT_VERSION MATCHES "-dev$")
            set(version ${NAMESORT_PACKAGE_VERSION})
            set(day ${NAMESORT_RELEASED})
        elseif(section MATCHES "^([0-9.]+) - ([0-9]+)-0?([0-9]+)-0?([0-9]+)\n")
            set(version ${CMAKE_MATCH_1})
            namesort_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
            math(EXPR day "${days} * 86400")
        else()
            continue()
        endif()
        namesort_day(${day} "%a, %d %b %Y %H:%M:%S +0000" rfc2822)
        namesort_day(${day} "%a %b %d %Y" rpm_day)
        string(REGEX MATCHALL "\n- [^\n]*(\n  [^\n]*)*" items "${section}")
        set(deb_items "")
        set(rpm_items "")
        foreach(item IN LISTS items)
            string(REGEX REPLACE "^\n- " "" item "${item}")
            namesort_wrapped("${item}" 76 "    " deb_item)
            string(APPEND deb_items "  * ${deb_item}\n")
            namesort_wrapped("${item}" 76 "  " rpm_item)
            string(APPEND rpm_items "- ${rpm_item}\n")
        endforeach()
        string(APPEND deb "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n"
                          "${deb_items}\n -- ${NAMESORT_MAINTAINER}  ${rfc2822}\n\n")
        string(APPEND rpm_text
               "* ${rpm_day} ${NAMESORT_MAINTAINER} - ${version}-1\n${rpm_items}\n")
    endforeach()
    if(deb STREQUAL "")
        message(FATAL_ERROR "CHANGELOG.md has no release (\"## X.Y.Z - YYYY-MM-DD\")")
    endif()
    foreach(text IN ITEMS deb rpm_text)
        string(REPLACE "${mark_semicolon}" ";" ${text} "${${text}}")
        string(REPLACE "${mark_open}" "[" ${text} "${${text}}")
        string(REPLACE "${mark_close}" "]" ${text} "${${text}}")
        string(STRIP "${${text}}" ${text})
    endforeach()
    file(WRITE ${debian} "${deb}\n")
    file(WRITE ${rpm} "${rpm_text}\n")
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
