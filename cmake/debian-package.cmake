# The Debian package (scripts/package), made by CPack from the install rules, and the files
# Debian asks of every package: the copyright file (machine-readable, with the licences of
# what the program links), the Debian changelog and the manual page, both compressed with
# gzip -9n (no name or time stamp in the header, so a rebuild gives the same bytes).
# Its dependencies are computed by dpkg-shlibdeps from what the program links; Mesa's
# drivers and FFmpeg's libraries, loaded at run time, and bash-completion, which reads the
# completion, are recommended. lintian reports no error on it (the fresh-machine check runs it).

# share/debian/changelog's first entry is this version with the Debian revision below.
set(debian_revision 1)
set(debian_maintainer "The Orvalis authors <orvalis@users.noreply.github.com>")

set(compressed ${CMAKE_BINARY_DIR}/compressed)
add_custom_command(
  OUTPUT ${compressed}/orvalis.1.gz ${compressed}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/share/orvalis.1 > ${compressed}/orvalis.1.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/share/debian/changelog > ${compressed}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/share/orvalis.1 ${PROJECT_SOURCE_DIR}/share/debian/changelog
  VERBATIM)
add_custom_target(compressed_docs DEPENDS ${compressed}/orvalis.1.gz ${compressed}/changelog.Debian.gz)
# Whatever builds the program has them ready to install.
add_dependencies(orvalis compressed_docs)

install(FILES ${compressed}/orvalis.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES share/debian/copyright ${compressed}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalis)
set(CPACK_PACKAGE_VENDOR "The Orvalis authors")
set(CPACK_PACKAGE_CONTACT "${debian_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for ray-marching fragment shaders")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Opens an OpenGL window that draws a fragment shader over all of it, with a
panel to tune its uniforms live, rebuilds on every save, and renders images,
sequences and video without a window. Runs shaders written for Shadertoy, GLSL
Sandbox, The Book of Shaders, Bonzomatic and WebGL as they are.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0, bash-completion")
# FFmpeg's libraries, loaded when a video or a camera is opened, by the major versions built
# against.
if(FFMPEG_FOUND)
  foreach(library avformat avcodec swscale avutil avdevice)
    string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${library}_VERSION}")
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", lib${library}${major}")
  endforeach()
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
