/*
 * Displays a text file to the caller and the local screen, trimming the passed name in place.
 */
#pragma once

#include <cstdint>
#include <string>

void ShowFile(std::string& fileName, int16_t endPause, int16_t start);
