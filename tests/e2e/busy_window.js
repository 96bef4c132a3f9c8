// A GTK window with a text entry, titled "Busy", that the person types in:
// a native Wayland client on a Wayland session, which xterm and zenity are
// not. `gjs busy_window.js [--fullscreen|--maximized]`. Enter in the entry acts as a
// launcher would: it asks the compositor for an activation token for a
// program it starts and prints "token TOKEN" on its standard output.
imports.gi.versions.Gtk = '3.0';
imports.gi.versions.Gdk = '3.0';
const {Gdk, Gio, Gtk} = imports.gi;

Gtk.init(null);
const window = new Gtk.Window({title: 'Busy', default_width: 700, default_height: 500});
const entry = new Gtk.Entry();
window.add(entry);
window.connect('destroy', () => Gtk.main_quit());
entry.connect('activate', () => {
    const launched = Gio.AppInfo.create_from_commandline('quillbell', 'Quillbell', Gio.AppInfoCreateFlags.NONE);
    const context = Gdk.Display.get_default().get_app_launch_context();
    print(`token ${context.get_startup_notify_id(launched, []) || ''}`);
});
window.show_all();
if (ARGV.includes('--fullscreen'))
    window.fullscreen();
if (ARGV.includes('--maximized'))
    window.maximize();
Gtk.main();
