'''Launches a desktop entry, one of its actions, or the entry with a link,
the way the desktops' launchers do it: GLib's GDesktopAppInfo parses the
entry and runs its Exec line, with GDK's launch context, which announces
the launch's startup notification on the X display and hands its id to the
program.

    launch_entry.py ENTRY [ACTION | LINK]
'''
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gio', '2.0')
from gi.repository import Gdk, Gio  # noqa: E402

entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if entry is None:
    sys.exit(f'{sys.argv[1]} is no launchable desktop entry')
display = Gdk.Display.get_default()
context = display.get_app_launch_context() if display else None
if len(sys.argv) > 2 and '://' in sys.argv[2]:
    launched = entry.launch_uris([sys.argv[2]], context)
elif len(sys.argv) > 2:
    if sys.argv[2] not in entry.list_actions():
        sys.exit(f'{sys.argv[1]} has no action {sys.argv[2]}')
    entry.launch_action(sys.argv[2], context)
    launched = True
else:
    launched = entry.launch([], context)
if display:
    # The launch's announcement leaves before this program does.
    display.sync()
if not launched:
    sys.exit(f'{sys.argv[1]} did not launch')
