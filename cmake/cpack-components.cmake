# Read by cpack once per package: which components go into it. An archive unpacks into a
# folder of its own name; a .deb's files sit at their installed places.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL program debian)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_COMPONENTS_ALL program docs)
endif()
