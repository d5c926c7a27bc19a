// "表" is 0x95 0x5C in Shift_JIS: its second byte is a backslash, the case
// that a byte-wise conversion of the source would get wrong.
#include <cstdio>

int main()
{
    std::printf("表示ウィンドウ\n");
    return 0;
}
