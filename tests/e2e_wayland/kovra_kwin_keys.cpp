// Presses keys in a KWin Wayland session through KWin's fake-input protocol
// (KWin has no virtual-keyboard protocol): what a user's keyboard would do,
// global shortcuts included. Needs KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in
// KWin's environment.
//
//   kovra_kwin_keys CHORD...   each CHORD is evdev key codes joined by "+",
//                              pressed in order and released in reverse
//   kovra_kwin_keys --text T   types T (a-z, 0-9, space; US layout)
//   kovra_kwin_keys --stamp CHORD...   also prints the wall-clock time in
//                              milliseconds when the compositor has taken
//                              the last chord's keys down (for benchmarks)
//
// Exit status: 0 sent, 1 usage, 2 no compositor or no fake input.

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

org_kde_kwin_fake_input *gFakeInput = nullptr;

void Global(void *, wl_registry *aRegistry, uint32_t aName, const char *aInterface, uint32_t aVersion)
{
    if (std::strcmp(aInterface, org_kde_kwin_fake_input_interface.name) == 0 && aVersion >= 4)
        gFakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(aRegistry, aName, &org_kde_kwin_fake_input_interface, 4));
}

void GlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener cRegistryListener = {Global, GlobalRemove};

// evdev codes of the US layout's keys used for typing.
int CodeOf(char aChar)
{
    static const char *const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int firsts[] = {2, 16, 30, 44};
    if (aChar == ' ')
        return 57;
    for (int row = 0; row < 4; ++row)
        if (const char *at = std::strchr(rows[row], aChar))
            return firsts[row] + int(at - rows[row]);
    return -1;
}

// aStamp: print the time once the compositor has the key.
void Key(wl_display *aDisplay, int aCode, bool aDown, bool aStamp = false)
{
    org_kde_kwin_fake_input_keyboard_key(gFakeInput, uint32_t(aCode), aDown ? 1 : 0);
    wl_display_roundtrip(aDisplay);
    if (aStamp) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("%.1f\n", double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
        std::fflush(stdout);
    }
    usleep(20000); // the compositor handles each key as its own event
}

} // namespace

int main(int argc, char **argv)
{
    bool stamp = false;
    if (argc > 1 && std::strcmp(argv[1], "--stamp") == 0) {
        stamp = true;
        --argc;
        ++argv;
    }
    if (argc < 2)
        return 1;
    std::vector<std::vector<int>> chords;
    if (std::strcmp(argv[1], "--text") == 0) {
        if (argc != 3)
            return 1;
        for (const char *c = argv[2]; *c; ++c) {
            const int code = CodeOf(*c);
            if (code < 0)
                return 1;
            chords.push_back({code});
        }
    } else {
        for (int i = 1; i < argc; ++i) {
            std::vector<int> chord;
            std::string text = argv[i];
            size_t start = 0;
            while (start <= text.size()) {
                const size_t end = std::min(text.find('+', start), text.size());
                chord.push_back(std::atoi(text.substr(start, end - start).c_str()));
                start = end + 1;
            }
            chords.push_back(chord);
        }
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 2;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &cRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!gFakeInput) {
        std::fprintf(stderr, "the compositor offers no fake input (version 4)\n");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(gFakeInput, "kovra-e2e", "end-to-end test");
    wl_display_roundtrip(display);
    for (const std::vector<int> &chord : chords) {
        for (size_t i = 0; i < chord.size(); ++i)
            Key(display, chord[i], true, stamp && &chord == &chords.back() && i + 1 == chord.size());
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            Key(display, *it, false);
    }
    org_kde_kwin_fake_input_destroy(gFakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
