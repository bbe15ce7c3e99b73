/*
 * Two blocking pauses; after EnterOrExit the answer is in door.inputText.
 */
#pragma once

void PressEnter();
void EnterOrExit();
