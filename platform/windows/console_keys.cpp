// Console key polling with the C runtime's own calls; the console needs no
// mode of its own for them.
#include "platform/console_keys.h"

#include <conio.h>

namespace platform {

bool key_hit()
{
    return _kbhit() != 0;
}

int get_key()
{
    return _getch();
}

bool key_input_ended()
{
    // _kbhit reads the console itself, which has no end.
    return false;
}

key_session::key_session() = default;
key_session::~key_session() = default;

}  // namespace platform
