# The version that a build calls itself, and its day, as CHANGELOG.md decides them: its newest
# release ("## X.Y.Z - YYYY-MM-DD") or, while "## Unreleased" holds an item, a development build
# of the next minor version ("X.Y+1.0-dev"), dated the day after that release, so that its
# entry in the packages' changelogs is the newest. A release's tree has no unreleased item, and
# so builds with its plain number.
#   NAMESORT_VERSION          1.0.0, or 1.1.0-dev
#   NAMESORT_NUMERIC_VERSION  1.0.0, or 1.1.0: project(VERSION), the Windows resource's numbers
#   NAMESORT_PACKAGE_VERSION  1.0.0, or 1.1.0~dev: the .deb's and the .rpm's, which sort "~"
#                             before the release that it comes before
#   NAMESORT_RELEASED         the day, at midnight UTC, in seconds since 1970
# Included before project(); run as a script it prints one of them for the CI scripts:
#   cmake [-DFIELD=VERSION|RELEASED] -P cmake/version.cmake
cmake_minimum_required(VERSION 3.21)

# namesort_days_since_1970(YEAR MONTH DAY OUT): the count of days of the proleptic Gregorian
# calendar from 1970-01-01 to that day.
function(namesort_days_since_1970 year month day out)
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${month} + 9")
    else()
        math(EXPR month "${month} - 3")
    endif()
    math(EXPR era "${year} / 400")
    math(EXPR of_era "${year} - ${era} * 400")
    math(EXPR of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
    math(EXPR of_eras "${of_era} * 365 + ${of_era} / 4 - ${of_era} / 100 + ${of_year}")
    math(EXPR days "${era} * 146097 + ${of_eras} - 719468")
    set(${out} ${days} PARENT_SCOPE)
endfunction()

function(namesort_version_from changelog)
    file(READ ${changelog} text)
    string(REGEX MATCH "\n## ([0-9]+)\\.([0-9]+)\\.([0-9]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\n"
           release "${text}")
    if(NOT release)
        message(FATAL_ERROR "${changelog} has no release (\"## X.Y.Z - YYYY-MM-DD\")")
    endif()
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(patch ${CMAKE_MATCH_3})
    set(date ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6})
    # A leading zero would be read as octal.
    list(TRANSFORM date REPLACE "^0" "")
    namesort_days_since_1970(${date} days)
    set(version ${major}.${minor}.${patch})
    set(numeric ${version})
    set(package ${version})
    string(FIND "${text}" "\n## Unreleased\n" unreleased)
    string(FIND "${text}" "${release}" released)
    if(unreleased GREATER -1 AND unreleased LESS released)
        math(EXPR length "${released} - ${unreleased}")
        string(SUBSTRING "${text}" ${unreleased} ${length} pending)
        if(pending MATCHES "\n- ")
            math(EXPR next "${minor} + 1")
            set(numeric ${major}.${next}.0)
            set(version ${numeric}-dev)
            set(package ${numeric}~dev)
            math(EXPR days "${days} + 1")
        endif()
    endif()
    math(EXPR seconds "${days} * 86400")
    set(NAMESORT_VERSION ${version} PARENT_SCOPE)
    set(NAMESORT_NUMERIC_VERSION ${numeric} PARENT_SCOPE)
    set(NAMESORT_PACKAGE_VERSION ${package} PARENT_SCOPE)
    set(NAMESORT_RELEASED ${seconds} PARENT_SCOPE)
endfunction()

namesort_version_from(${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT FIELD)
        set(FIELD VERSION)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${NAMESORT_${FIELD}}")
else()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
endif()
