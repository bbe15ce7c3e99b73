#include <string>

#include "app/ratio_flow.h"
#include "framework/door_error.h"
#include "framework/startup.h"
#include "platform/sysop_console.h"

int main(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    SetCommandTail(tail);
    try {
        RatioMain();
    } catch (const ProgramEnd&) {
        // every end of the door arrives here
    }
    pc::SysopConsoleClose();
    return 0;
}
