"""Prints where, under the prefix given, the module is installed so that this
interpreter finds it: the first of its site directories (the system's, then
the user's) in the prefix's lib/, relative to the prefix; for a prefix it
does not search, its own layout (lib/python3.X/site-packages), which then
has to be named in PYTHONPATH."""
import os
import site
import sys
import sysconfig

prefix = os.path.abspath(os.path.expanduser(sys.argv[1]))
searched = site.getsitepackages() + ([site.getusersitepackages()] if site.ENABLE_USER_SITE else [])
for directory in searched:
    relative = os.path.relpath(directory, prefix)
    if relative.startswith("lib" + os.sep):
        print(relative)
        break
else:
    layout = sysconfig.get_path("platlib", "posix_prefix", {"base": prefix, "platbase": prefix})
    print(os.path.relpath(layout, prefix))
