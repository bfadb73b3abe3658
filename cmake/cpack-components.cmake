# Read by cpack once per package: which components go into it. An archive unpacks into a
# folder of its own name; a .deb's and an .rpm's files sit at their installed places.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL program debian)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(CPACK_GENERATOR STREQUAL "RPM")
    set(CPACK_COMPONENTS_ALL program rpm)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_COMPONENTS_ALL program docs)
endif()

# A zip keeps its files' times as the local time of day: taken in UTC, they are the same from
# any machine's clock zone.
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(ENV{TZ} UTC0)
endif()

# Every build of one source makes the same package, unless the caller asks for another time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_NAMESORT_RELEASED)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_NAMESORT_RELEASED})
endif()
