# Run by CPack on its staging folder before the package is made: programs
# stripped (mailwax-install is installed under another name than its target,
# which CPack's own stripping passes over), manual pages, the changelog and
# the README compressed with gzip -9n, as Debian's policy wants them.
set(staging ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
file(GLOB_RECURSE programs ${staging}/*/bin/* ${staging}/*/libexec/mailwax/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_MAILWAX_STRIP} --strip-unneeded --remove-section=.comment
                          --remove-section=.note ${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${program}")
  endif()
endforeach()
file(GLOB_RECURSE docs ${staging}/*/share/man/*.1 ${staging}/*/share/doc/mailwax/changelog.Debian
     ${staging}/*/share/doc/mailwax/README.md)
foreach(doc ${docs})
  execute_process(COMMAND gzip -9nf ${doc} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${doc}")
  endif()
endforeach()
