# The texts that the packages carry, made from the documents' Markdown: a plain-text README
# holds none of Markdown's marks (a code span's backticks, a fence), and the man page keeps each
# code block's lines as lines (.nf to .fi), each line of the README's sessions among them, and
# makes no line a request that the documents did not ask for.
#   cmake -DSOURCE=DIR -DDOCS=BUILD/doc -P texts_test.cmake
set(failed "")
file(READ ${DOCS}/README readme)
foreach(mark IN ITEMS "`" "```" "<!--")
    string(FIND "${readme}" "${mark}" at)
    if(at GREATER -1)
        list(APPEND failed "the README holds Markdown's ${mark}")
    endif()
endforeach()

file(READ ${DOCS}/namesort.1 page)
string(REGEX MATCHALL "\n[.]nf\n[^\n]*(\n[^.][^\n]*)*\n[.]fi" blocks "${page}")
string(JOIN "\n" kept ${blocks})
file(READ ${SOURCE}/README.md markdown)
string(REGEX MATCHALL "```console\n[^`]*```" sessions "${markdown}")
foreach(session IN LISTS sessions)
    string(REGEX REPLACE "^```console\n|```$" "" session "${session}")
    string(REPLACE "\n" ";" lines "${session}")
    foreach(line IN LISTS lines)
        string(REPLACE "\\" "\\e" troff "${line}")
        string(FIND "${kept}" "\n${troff}\n" at)
        if(NOT line STREQUAL "" AND at EQUAL -1)
            list(APPEND failed "the man page keeps no line \"${line}\" in a block of lines")
        endif()
    endforeach()
endforeach()
# The requests that the page's template and cmark write, and no other.
string(REGEX MATCHALL "\n[.'][^ \n]*" requests "${page}")
list(REMOVE_DUPLICATES requests)
foreach(request IN LISTS requests)
    string(STRIP "${request}" request)
    if(NOT request MATCHES "^[.](TH|SH|SS|PP|IP|nf|fi|RS|RE|B|BR)$")
        list(APPEND failed "the man page makes a request that no document asked for: ${request}")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
packaging_ends("${failed}" "the packages' texts"
               "the README is plain text, and the man page keeps the sessions' lines")
