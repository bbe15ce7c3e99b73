#include "screen/local_terminal.h"

namespace pc {

LocalTerminal& Terminal() {
    static LocalTerminal* terminal = [] {
        auto* t = new LocalTerminal;
        // Every wait draws the console, serves its terminal and sees queued
        // keys, the viewers' among them even with no terminal open.
        AddWaitSource(t->sysop);
        return t;
    }();
    return *terminal;
}

}  // namespace pc
