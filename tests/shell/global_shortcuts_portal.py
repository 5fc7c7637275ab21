'''A desktop portal that offers GlobalShortcuts (a python3-dbusmock template).

CreateSession and BindShortcuts answer through the Response signal of the
request object the caller named with its handle_token, as the portal does;
BindShortcuts grants every shortcut its preferred trigger, or refuses them
all when the template's parameter "refuse" is true (a user who cancels the
desktop's dialog). Press(id) on the mock interface presses a bound
shortcut: Activated, then Deactivated. The calls are logged as
"BindShortcuts <id> <description> <trigger>; ...".
'''
import dbus
import dbus.service
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'


def _sender_path(kind, sender, token):
    return f'{MAIN_OBJ}/{kind}/{sender.lstrip(":").replace(".", "_")}/{token}'


def _respond(mock, sender, options, code, results):
    path = _sender_path('request', sender, options['handle_token'])
    mock.EmitSignalDetailed(REQUEST_IFACE, 'Response', 'ua{sv}', [dbus.UInt32(code), results], {'path': path})
    return dbus.ObjectPath(path)


def _add_method(mock, interface, name, in_sig, out_sig, function):
    wrapped = dbus.service.method(interface, in_signature=in_sig, out_signature=out_sig,
                                  sender_keyword='sender')(function)
    mock.methods.setdefault(interface, {})[name] = (in_sig, out_sig, function, wrapped)


def load(mock, parameters):
    mock.refuse = bool(parameters.get('refuse', False))
    mock.sessions = []
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(1)})

    def create_session(self, options, sender=None):
        session = _sender_path('session', sender, options['session_handle_token'])
        self.sessions.append(session)
        self.log(f'CreateSession {session}')
        return _respond(self, sender, options, 0, {'session_handle': dbus.String(session)})

    def bind_shortcuts(self, session, shortcuts, _parent, options, sender=None):
        self.log('BindShortcuts ' + '; '.join(
            f'{s[0]} {s[1]["description"]} {s[1]["preferred_trigger"]}' for s in shortcuts))
        if self.refuse:
            return _respond(self, sender, options, 1, {})
        bound = dbus.Array([
            dbus.Struct((s[0], {'description': s[1]['description'],
                                'trigger_description': s[1]['preferred_trigger']}), signature='sa{sv}')
            for s in shortcuts], signature='(sa{sv})')
        return _respond(self, sender, options, 0, {'shortcuts': bound})

    def press(self, shortcut_id, sender=None):
        for signal in ('Activated', 'Deactivated'):
            self.EmitSignal(MAIN_IFACE, signal, 'osta{sv}',
                            [dbus.ObjectPath(self.sessions[-1]), shortcut_id, dbus.UInt64(0), {}])

    _add_method(mock, MAIN_IFACE, 'CreateSession', 'a{sv}', 'o', create_session)
    _add_method(mock, MAIN_IFACE, 'BindShortcuts', 'oa(sa{sv})sa{sv}', 'o', bind_shortcuts)
    _add_method(mock, MOCK_IFACE, 'Press', 's', '', press)
