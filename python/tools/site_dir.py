"""Prints the directory, relative to an installation prefix, in which this
interpreter looks for packages installed under that prefix.

Debian's interpreter searches /usr/local/lib/python3.X/dist-packages and
/usr/lib/python3/dist-packages; other interpreters the platlib directory of
their posix_prefix scheme.
usage: site_dir.py PREFIX
"""
import os
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.normpath(prefix)
    if "deb_system" in sysconfig.get_scheme_names():
        if prefix == "/usr":
            return "lib/python3/dist-packages"
        return "lib/python%d.%d/dist-packages" % sys.version_info[:2]
    path = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(path, prefix)


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
