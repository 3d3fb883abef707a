# Debian packages, one per component (CPack's DEB generator):
#   libkorvane1      the shared library                      (component runtime)
#   libkorvane-dev   headers, CMake package, pkg-config file (component dev)
#   korvane          the tool, its manual page, completions  (component tool)
#   python3-korvane  the Python module                       (component python)
# `make package` configures a tree for the prefix /usr and runs cpack there.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvane")
set(CPACK_PACKAGE_VENDOR "the korvane developers")
set(CPACK_PACKAGE_CONTACT "korvane developers <korvane@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Wavelet transforms and wavelet denoising")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET korvane_cli)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
if(TARGET korvane_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libkorvane.so.1 among the packaged files.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libkorvane1")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Wavelet transforms and wavelet denoising (shared library)\n The decimated, stationary, maximal-overlap and continuous transforms, packets\n and trees, and the denoising rules, with a C and a C++ interface.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME "libkorvane-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfftw3-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Wavelet transforms and wavelet denoising (development files)\n The C and C++ headers, the CMake package and the pkg-config file of libkorvane.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME "korvane")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION "science")
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
# The plots' PNG driver is a plug-in of PLplot and its text needs a font:
# neither shows in the tool's linked libraries.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "plplot-driver-cairo, fonts-dejavu-core")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "Wavelet denoising, transforms and scalograms of signal files (command-line tool)\n Denoises text, CSV, audio and image files, writes and reads coefficient files,\n draws scalograms with their significance and finds best packet bases.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "python3-korvane")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION "python")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Wavelet transforms and wavelet denoising (Python 3 module)\n The korvane package: transforms, denoising, statistics and cluster runs over\n NumPy arrays.")

# The tool and the module link libkorvane.so.1 of the runtime package:
# dpkg-shlibdeps finds it through LD_LIBRARY_PATH (the build's lib/, which
# make package sets), and the component dependency names its package.
include(CPack)
