'''A session manager for the process tests (a python3-dbusmock template).

GTK applications that register with the session register a client with
org.gnome.SessionManager and then follow the signals of that client's
private interface. The test emits those signals through the mock's own
EmitSignal on CLIENT_PATH; every call the application makes is in the
mock's log.
'''

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False

CLIENT_PATH = '/org/gnome/SessionManager/Client1'
CLIENT_IFACE = 'org.gnome.SessionManager.ClientPrivate'


def load(mock, _parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterClient', 'ss', 'o', f'ret = dbus.ObjectPath("{CLIENT_PATH}")'),
        ('UnregisterClient', 'o', '', ''),
        ('Inhibit', 'susu', 'u', 'ret = dbus.UInt32(1)'),
        ('Uninhibit', 'u', '', ''),
        ('IsInhibited', 'u', 'b', 'ret = False'),
    ])
    mock.AddObject(CLIENT_PATH, CLIENT_IFACE, {}, [
        ('EndSessionResponse', 'bs', '', ''),
    ])
