# The Debian package's own files, added by cpack to the staged installation.
#
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the files are staged and before
# the package is built from them: checks the maintainer, writes the changelog
# and compresses it and the man page, as Debian's policy asks of a package
# and a plain installation does not need.
#
#   CPACK_TEMPORARY_DIRECTORY          the staged root
#   CPACK_PACKAGING_INSTALL_PREFIX     the installation prefix within it (/usr)
#   CPACK_DEBIAN_PACKAGE_MAINTAINER    "Name <address>", from TRACEKIT_MAINTAINER
#   CPACK_TRACEKIT_PACKAGING_DIR       the sources' packaging/ folder

if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR
    "the Debian package needs a maintainer, \"Name <address>\", and has \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\": "
    "configure with -DTRACEKIT_MAINTAINER=\"Name <address>\" (or run make package MAINTAINER=\"Name <address>\")")
endif()

find_program(TRACEKIT_GZIP gzip)
if(NOT TRACEKIT_GZIP)
  message(FATAL_ERROR "the Debian package needs gzip to compress its changelog and man page")
endif()

# Replaces a staged file by its compressed form, FILE.gz: the best
# compression, and no name or time stamp in it, so that the same sources give
# the same package.
function(compress_staged file)
  execute_process(COMMAND ${TRACEKIT_GZIP} -9nf ${file} RESULT_VARIABLE failure)
  if(failure)
    message(FATAL_ERROR "cannot compress ${file}: ${failure}")
  endif()
endfunction()

set(staged_prefix ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(changelog ${staged_prefix}/share/doc/tracekit/changelog)
configure_file(${CPACK_TRACEKIT_PACKAGING_DIR}/changelog.in ${changelog} @ONLY)
compress_staged(${changelog})
compress_staged(${staged_prefix}/share/man/man1/tracekit.1)
