/*
 * Entry points that interrupt a prompt and handle DoorFault themselves.
 */
#pragma once

void SysopChat();
void DosShell();
