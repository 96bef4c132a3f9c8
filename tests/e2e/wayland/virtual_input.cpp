// A pointer and keyboard for the tests on a compositor with no input device
// (sway's and KWin's headless outputs), through whichever of the two test
// protocols it offers: wlroots' virtual pointer (sway) or KWin's fake input.
// Reads commands from stdin, one per line, and answers each with "ok" once
// the compositor has taken it.
//   move X Y               the pointer to (X, Y) of the output
//   button left|right 1|0  press or release a button
//   key CODE 1|0           press or release a key by its evdev code (fake input only)
// Arguments: the output's width and height.
#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <time.h>

namespace {

wl_seat *seat = nullptr;
zwlr_virtual_pointer_manager_v1 *pointerManager = nullptr;
org_kde_kwin_fake_input *fakeInput = nullptr;

// Absolute motion came with version 3 of fake input, keys with version 4.
constexpr uint32_t fakeInputVersion = 4;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointerManager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= fakeInputVersion)
        fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fakeInputVersion));
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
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
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_v1 *pointer = nullptr;
    if (pointerManager) {
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    } else if (fakeInput) {
        org_kde_kwin_fake_input_authenticate(fakeInput, "Quillbell's end-to-end tests", "to press keys and click");
    } else {
        std::fprintf(stderr, "the compositor offers neither a virtual pointer nor fake input\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            uint32_t x = 0, y = 0;
            words >> x >> y;
            x = std::min(x, width - 1);
            y = std::min(y, height - 1);
            if (pointer)
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
            else
                org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(int(x)),
                                                                wl_fixed_from_int(int(y)));
        } else if (command == "button") {
            std::string which;
            int pressed = 0;
            words >> which >> pressed;
            const uint32_t button = which == "right" ? BTN_RIGHT : BTN_LEFT;
            if (pointer)
                zwlr_virtual_pointer_v1_button(pointer, now(), button,
                                               pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                                       : WL_POINTER_BUTTON_STATE_RELEASED);
            else
                org_kde_kwin_fake_input_button(fakeInput, button,
                                               pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                                       : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "key" && fakeInput) {
            uint32_t code = 0;
            int pressed = 0;
            words >> code >> pressed;
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code,
                                                 pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            std::fprintf(stderr, "unknown command: %s\n", line.c_str());
            return 2;
        }
        if (pointer)
            zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "the compositor went away\n");
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    if (pointer)
        zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
