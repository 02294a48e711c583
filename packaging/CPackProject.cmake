# Read by cpack while it makes the packages. The daemon's libraries come in
# the vemora package, on which vemora-appserver depends by name: dpkg-shlibdeps
# is told where they are staged, so it counts them as the package's own
# rather than failing on them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_TEMPORARY_DIRECTORY}/vemora/usr/lib/vemora")
endif()
