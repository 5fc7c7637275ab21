'''Launches a desktop entry, or one of its actions, the way the desktops'
launchers do it (GLib's GDesktopAppInfo parses the entry and runs its Exec
line).

    launch_entry.py ENTRY [ACTION]
'''
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio  # noqa: E402

entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if entry is None:
    sys.exit(f'{sys.argv[1]} is no launchable desktop entry')
if len(sys.argv) > 2:
    if sys.argv[2] not in entry.list_actions():
        sys.exit(f'{sys.argv[1]} has no action {sys.argv[2]}')
    entry.launch_action(sys.argv[2], None)
elif not entry.launch([], None):
    sys.exit(f'{sys.argv[1]} did not launch')
