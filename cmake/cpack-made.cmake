# Run by cpack once each kind of package is made, before it is copied out of cpack's working
# folder: the paths it will have in the build folder, one a line.
set(made "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${file} NAME)
    string(APPEND made "${CPACK_PACKAGE_DIRECTORY}/${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/packages-${CPACK_GENERATOR}.txt "${made}")
