# What the packaging's tests share: a folder of a run's own, and how a test ends.

# packaging_folder(OUT BASE): a new folder's path below BASE, of this run's own: the presets that
# drive another build's binary run this build's tests side by side.
function(packaging_folder out base)
    string(RANDOM LENGTH 12 run)
    set(${out} ${base}/${run} PARENT_SCOPE)
endfunction()

# packaging_ends(FAILED WHAT PASSED): fails with each of the list FAILED under WHAT, or says
# PASSED where it is empty.
function(packaging_ends failed what passed)
    if(failed)
        list(JOIN failed "\n  " failed)
        message(FATAL_ERROR "${what}:\n  ${failed}")
    endif()
    message(STATUS "${passed}")
endfunction()
