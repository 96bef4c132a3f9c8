// A GTK window titled "Tooltip" with one button whose tooltip is the text
// given: hovered, GTK shows that text as the same toolkit shows any panel's
// tooltips, a picture to hold theirs against. `gjs gtk_tooltip.js TEXT`
imports.gi.versions.Gtk = '3.0';
const {Gtk} = imports.gi;

Gtk.init(null);
const window = new Gtk.Window({title: 'Tooltip', default_width: 120, default_height: 60});
const button = new Gtk.Button({label: 'Tooltip', tooltip_text: ARGV[0]});
window.add(button);
window.connect('destroy', () => Gtk.main_quit());
window.show_all();
Gtk.main();
