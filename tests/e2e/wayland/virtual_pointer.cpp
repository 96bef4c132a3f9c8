// A pointer for the tests on a compositor with no input device (sway's
// headless backend): reads commands from stdin, one per line, and answers
// each with "ok" once the compositor has taken it.
//   move X Y             the pointer to (X, Y) of the output
//   button left|right 1|0  press or release a button
// Arguments: the output's width and height.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <time.h>

namespace {

// Both globals stay null until the registry listener binds them, which happens inside the first
// roundtrip in main.
wl_seat *seat = nullptr;
zwlr_virtual_pointer_manager_v1 *manager = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    // The first seat announced is kept and later ones are passed over. Both objects are bound at
    // version 1, so only requests of that version may be sent to them.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
// Nothing is done on removal, but the listener still needs an entry here, since libwayland aborts
// when an event meets a null handler.
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Milliseconds, as pointer events carry them: 3 s and 250000000 ns give 3250. The cast keeps
    // the low 32 bits, so the value wraps about every 49.7 days.
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT < commands\n", argv[0]);
        return 2;
    }
    const uint32_t width = std::stoul(argv[1]), height = std::stoul(argv[2]);
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // Waits until the compositor has handled the registry request; its globals have been announced
    // by then, so a null manager below means it offers none.
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    // The flush by endl matters: a test reading through a pipe would otherwise wait for a line
    // still in the buffer.
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            uint32_t x = 0, y = 0;
            words >> x >> y;
            // The position is a fraction of the given extents: with a width of 800, x = 400 is the
            // middle of the output, whatever its real size.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        } else if (command == "button") {
            std::string which;
            int pressed = 0;
            words >> which >> pressed;
            // Any word but "right" means the left button, and a missing state reads as 0, a
            // release.
            zwlr_virtual_pointer_v1_button(pointer, now(), which == "right" ? BTN_RIGHT : BTN_LEFT,
                                           pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                                   : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            // An empty line ends up here too and stops the program.
            std::fprintf(stderr, "unknown command: %s\n", line.c_str());
            return 2;
        }
        // A frame closes the group of events sent before it, so the compositor handles them as
        // one.
        zwlr_virtual_pointer_v1_frame(pointer);
        // The "ok" must come after this wait, as the requests may still sit in the client's buffer
        // before it.
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "the compositor went away\n");
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
