// The file-open dialog as a GtkFileChooserDialog.
#include "platform/file_dialog.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "gtk_stand_in.h"

namespace platform {

namespace {

// Patterns of the dialog's list match without regard to case, as they do on
// Windows: "*.bmp" becomes "*.[bB][mM][pP]".
std::string any_case(const std::string& pattern)
{
    // Only ASCII letters differ between the two cases, so digits, wildcards and bytes above 127
    // pass through unchanged: "*.mp3" becomes "*.[mM][pP]3".
    std::string result;
    for (char c : pattern) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower != upper) {
            result += '[';
            result += lower;
            result += upper;
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

// Adds one filter per pair of the list; returns the one at `index` (from 1).
GtkFileFilter* add_filters(GtkFileChooser* chooser, const char* list, std::uint32_t index)
{
    // The list is a run of zero-terminated strings, a name and then its patterns, closed by an
    // empty string, as in "Bitmap\0*.bmp;*.dib\0\0". An index of 0 or past the last pair returns
    // null, and the caller then sets no filter.
    GtkFileFilter* selected = nullptr;
    std::uint32_t number = 1;
    for (const char* entry = list; entry != nullptr && *entry != '\0'; ++number) {
        const char* patterns = entry + std::strlen(entry) + 1;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, gtk::utf8(entry).c_str());
        std::string all = patterns;
        // The last piece sets `end` to the size, so `start` becomes size + 1 and the loop ends.
        // For "*.bmp;*.dib" (11 characters) `start` goes 0, 6, 12.
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) {
                end = all.size();
            }
            if (end > start) {
                gtk_file_filter_add_pattern(filter, any_case(all.substr(start, end - start)).c_str());
            }
            start = end + 1;
        }
        // The new filter's reference is floating and the chooser takes it over, so nothing is
        // released here.
        gtk_file_chooser_add_filter(chooser, filter);
        if (number == index) {
            selected = filter;
        }
        entry = patterns + std::strlen(patterns) + 1;
    }
    return selected;
}

bool is_existing_file(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

}  // namespace

bool get_open_file_name(open_file_name& settings)
{
    // The open action confirms only files that exist; there is no read-only
    // check box to hide.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (GtkFileFilter* selected = add_filters(chooser, settings.filter, settings.filter_index)) {
        gtk_file_chooser_set_filter(chooser, selected);
    }
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(chooser);
        const bool must_exist = (settings.flags & ofn_file_must_exist) != 0;
        if (path != nullptr && std::strlen(path) < settings.max_file && (!must_exist || is_existing_file(path))) {
            std::strcpy(settings.file, path);
            chosen = true;
        }
        g_free(path);
    }
    gtk_widget_destroy(dialog);
    gtk::drain_events();
    return chosen;
}

}  // namespace platform
