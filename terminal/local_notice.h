// The core's messages for the sysop's screen only: written through the BIOS
// teletype path, so texts from the drop file or configuration are shown as
// characters and never act as console control sequences.
#pragma once

#include <cstdint>
#include <string_view>

// Prints text at the local cursor in attribute attr.
void LocalPrint(std::string_view text, uint8_t attr);
void LocalPrintAt(int row, int col, std::string_view text, uint8_t attr);
// A line end on the local screen (scrolling the print area at its bottom).
void LocalNewLine();
void LocalBell();
// Clears the local print area in white on black.
void LocalClear();
// The block-letter "ERROR!" of the error screens, blinking bright white on red.
void LocalErrorBanner();
// The notice of an end is for the sysop whatever the local display switch
// says (it is still off before a drop file has turned it on): it turns the
// display on.
void LocalDisplayOn();
