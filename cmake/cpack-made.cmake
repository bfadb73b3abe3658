# Run by cpack once each kind of package is made: its files' paths, one a line.
list(JOIN CPACK_PACKAGE_FILES "\n" made)
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/packages-${CPACK_GENERATOR}.txt "${made}\n")
