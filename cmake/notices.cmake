# Whose code the linked program holds, from the link map, and their notices: run after each link
# of namesort.
#   cmake -DMAP=namesort.map -DNOTICES=doc/notices -DOUT=DIR -DNAME=NOTICE -DNEWLINES=LF|CRLF
#         [-DCOPYRIGHT=FILE] -P notices.cmake
# DIR/notices.txt: the notices that the program needs, one name a line (of NOTICES/NAME.txt).
# DIR/NAME: those notices, one after the other, under a heading that says what they are for,
# with LF or CRLF line ends.
# With COPYRIGHT (the .deb's copyright of namesort's own code), DIR/copyright: that, with the
# holders and licence of each notice's paragraph NOTICES/NAME.deb given to the program.
# An input of the link that no row of NOTICES/components.txt names stops the build.
file(STRINGS ${NOTICES}/components.txt rows REGEX "^[^#]")
file(READ ${MAP} map)
# Every file that the map names as an input, an archive's member as its archive; not the
# libraries that were only searched (LOAD), nor the patterns of the linker's script.
string(REGEX REPLACE "(^|\n)LOAD [^\n]*" "" map "${map}")
string(REGEX REPLACE "\\.a\\([^)\n]*\\)" ".a" map "${map}")
string(REGEX MATCHALL "[^ \t\n():]+\\.(a|o|obj)" inputs "${map}")
# An input is named by its path (CMakeFiles/..., /usr/lib/...); an output section (.text.a) is
# not.
list(FILTER inputs INCLUDE REGEX "/")
list(FILTER inputs EXCLUDE REGEX "[*?]")
list(REMOVE_DUPLICATES inputs)

# Each row's glob as a regular expression (its * and ? as such, its . and + of libc++ as
# themselves), in patterns, and its notice at the same place in notices.
set(patterns)
set(notices)
foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(GET row 0 pattern)
    list(GET row 1 notice)
    string(REPLACE "." "\\." pattern "${pattern}")
    string(REPLACE "+" "\\+" pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    list(APPEND patterns "^${pattern}$")
    list(APPEND notices ${notice})
endforeach()

set(needed)
set(unknown)
foreach(input IN LISTS inputs)
    set(found "")
    foreach(pattern notice IN ZIP_LISTS patterns notices)
        if("/${input}" MATCHES "${pattern}")
            set(found ${notice})
            break()
        endif()
    endforeach()
    if(found STREQUAL "")
        list(APPEND unknown ${input})
    elseif(NOT found STREQUAL "-")
        list(APPEND needed ${found})
    endif()
endforeach()
if(unknown)
    list(JOIN unknown "\n  " unknown)
    message(FATAL_ERROR "namesort is linked with code that ${NOTICES}/components.txt names no "
                        "notice for:\n  ${unknown}\nAdd a row for each, and its notice.")
endif()
list(REMOVE_DUPLICATES needed)
list(SORT needed)

string(CONCAT text "The code of others in this build of namesort, and its notices.\n\n"
       "namesort's own code is under the MIT License (LICENSE). Its program also holds, as it\n"
       "was linked, code of:\n\n")
foreach(notice IN LISTS needed)
    file(STRINGS ${NOTICES}/${notice}.txt title LIMIT_COUNT 1)
    string(APPEND text "    ${title}\n")
endforeach()
foreach(notice IN LISTS needed)
    file(READ ${NOTICES}/${notice}.txt body)
    string(APPEND text "\n\n${body}")
endforeach()
if(NEWLINES STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${OUT}/${NAME} "${text}")
list(JOIN needed "\n" list)
file(WRITE ${OUT}/notices.txt "${list}\n")

# A paragraph of the .deb's copyright (a Files paragraph) as its Copyright field's value and its
# License field's, each with its continuation lines.
function(copyright_fields paragraph copyright license)
    if(NOT "\n${paragraph}" MATCHES "\nCopyright: ([^\n]*(\n [^\n]*)*)")
        message(FATAL_ERROR "no Copyright field in:\n${paragraph}")
    endif()
    set(${copyright} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    if(NOT "\n${paragraph}" MATCHES "\nLicense: ([^\n]*(\n [^\n]*)*)")
        message(FATAL_ERROR "no License field in:\n${paragraph}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" text)
    set(${license} "${text}" PARENT_SCOPE)
endfunction()

# The copyright file gives every file its licences in one paragraph, since the last paragraph
# that matches a file is the one that applies to it: namesort's own code is under its licence
# (`Files: *`), and the program also under the licence of each library linked into it. Each
# licence's text is a paragraph of its own.
if(COPYRIGHT)
    file(READ ${COPYRIGHT} own)
    string(FIND "${own}" "\n\nFiles:" at)
    string(SUBSTRING "${own}" 0 ${at} header)
    string(SUBSTRING "${own}" ${at} -1 own)
    copyright_fields("${own}" holders own_license)
    string(REGEX REPLACE "\n.*" "" names "${own_license}")
    set(files "Files: *\nCopyright: ${holders}\nLicense: ${names}\n")
    set(licenses "License: ${own_license}\n")
    foreach(notice IN LISTS needed)
        if(NOT EXISTS ${NOTICES}/${notice}.deb)
            message(FATAL_ERROR "the .deb's copyright needs ${NOTICES}/${notice}.deb, the "
                                "paragraph of the notice ${notice}")
        endif()
        file(READ ${NOTICES}/${notice}.deb paragraph)
        copyright_fields("${paragraph}" notice_holders notice_license)
        string(APPEND holders "\n ${notice_holders}")
        string(REGEX REPLACE "\n.*" "" name "${notice_license}")
        string(APPEND names " and ${name}")
        string(APPEND licenses "\nLicense: ${notice_license}\n")
    endforeach()
    string(APPEND files "\nFiles: usr/bin/namesort\nCopyright: ${holders}\nLicense: ${names}\n")
    file(WRITE ${OUT}/copyright "${header}\n\n${files}\n${licenses}")
endif()
