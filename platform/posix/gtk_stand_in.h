// What the GTK stand-ins for the Windows user interface share.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace platform::gtk {

// Lets the program put its console back before the window system ends it for
// a lost display.
void watch_display_loss();

// Starts GTK once, on first use; false when it cannot (no display). The
// program's locale is left alone, so its console output stays as it was.
inline bool ready()
{
    static const bool started = [] {
        gtk_disable_setlocale();
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            return false;
        }
        watch_display_loss();
        return true;
    }();
    return started;
}

// GTK takes UTF-8; the collection's texts may be built in Shift_JIS.
inline std::string utf8(const char* text)
{
#ifdef PLATFORM_TEXTS_CP932
    gchar* converted = g_convert(text, -1, "UTF-8", "CP932", nullptr, nullptr, nullptr);
    if (converted != nullptr) {
        std::string result = converted;
        g_free(converted);
        return result;
    }
#endif
    return text;
}

// Runs everything GTK has to do now, without waiting.
inline void drain_events()
{
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

}  // namespace platform::gtk
